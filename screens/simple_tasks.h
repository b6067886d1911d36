// Simple tasks: blank screen, view OS screen, park hard disks.
#pragma once

#include <cstdint>

#include "platform/base/pstring.h"

extern const char* const CountWords[7];

// CountWords[n] for 0 to 6; larger counts, for which there is no word, as
// their decimal digits.
ShortString CountWord(uint8_t n);

void BlankScreen();
bool ViewOsScreen();
void ParkHarddisksTask();
void ParkHardDisks(uint8_t& detected, uint8_t& parked);
