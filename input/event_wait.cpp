/*
 * Answers event requests at once with code 0, without waiting.
 */
#include "input/event_wait.h"

void WaitEvent(uint8_t, bool, uint8_t& code) {
    code = 0;
}
uint8_t ReadKeyEvent(uint8_t) {
    return 0;
}
uint8_t TrackClick(uint8_t, bool) {
    return 0;
}
