/*
 * Simple tasks without hardware access: viewing reports true, parking reports zero disks.
 */
#include "core/simple_tasks.h"

const char* const CountWords[7] = {"None", "One", "Two", "Three", "Four", "Five", "Six"};

void BlankScreen() {}
bool ViewOsScreen() {
    return true;
}
void ParkHarddisksTask() {}
void ParkHardDisks(uint8_t& detected, uint8_t& parked) {
    detected = parked = 0;
}
