// Placeholder: the timer, the time of day and the speaker arrive with their own change.
#include "platform/devices.h"

namespace pc {
void InstallTimer() {}
void TimerCatchUp() {}
uint8_t PitPortRead(uint16_t) {
    return 0;
}
void PitPortWrite(uint16_t, uint8_t) {}
uint8_t SpeakerGateRead() {
    return 0;
}
void SpeakerGateWrite(uint8_t) {}
}  // namespace pc
