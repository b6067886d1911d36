// Simple tasks: blank screen, view OS screen, park hard disks.
#pragma once

#include <cstdint>

extern const char* const CountWords[7];

void BlankScreen();
bool ViewOsScreen();
void ParkHarddisksTask();
void ParkHardDisks(uint8_t& detected, uint8_t& parked);
