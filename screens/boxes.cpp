/*
 * Nothing is displayed or sounded; a confirmation returns 13 at once.
 */
#include "screens/boxes.h"

uint8_t ConfirmBox(uint8_t, const ShortString&) {
    return 13;
}
void ErrorBox(uint16_t, const ShortString&) {}
ShortString ErrorText(uint16_t) {
    return {};
}
void SpeakerTone(uint16_t, uint16_t) {}
