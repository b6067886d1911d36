#include "textmode/clock.h"

void GetVector(uint8_t, pc::FarPtr& handler) {
    handler = {};
}
void SetVector(uint8_t, pc::FarPtr) {}
void StartClock(uint8_t, uint8_t, uint8_t) {}
void StopClock() {}
void ClockTick(pc::Registers&) {}
void TicksToTime(uint32_t, uint8_t& hours, uint8_t& minutes) {
    hours = minutes = 0;
}
