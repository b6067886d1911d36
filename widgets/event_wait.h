// Event wait and key codes.
#pragma once

#include <cstdint>

void WaitEvent(uint8_t firstZone, bool followShift, uint8_t& code);
uint8_t ReadKeyEvent(uint8_t firstZone);
uint8_t TrackClick(uint8_t firstZone, bool followShift);
