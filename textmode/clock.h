// Interrupt vectors and the viewer clock.
#pragma once

#include <cstdint>

#include "platform/devices/cpu.h"

void GetVector(uint8_t n, pc::FarPtr& handler);
void SetVector(uint8_t n, pc::FarPtr handler);
void StartClock(uint8_t col, uint8_t row, uint8_t attr);
void StopClock();
void ClockTick(pc::Registers& regs);

// Hours and minutes of the day for a tick count since midnight, computed as
// the clock does.
void TicksToTime(uint32_t ticks, uint8_t& hours, uint8_t& minutes);
