// The 60 Hz frame clock of the monitor: the retrace bit of input status 1
// (3DAh) and the blink and cursor phases of the text modes, by the host
// clock. A program that spins on the retrace bit waits for the monitor's
// next frame without costing CPU; headless, or while the picture is blanked,
// the clock moves on to the edge the program waits for. FrameClockUpdate
// (devices.h) sets the adapter to the clock of now.
#pragma once

#include <cstdint>

namespace pc {

// The frame clock at host time `ms`: the retrace bit is set during the first
// 1.4 ms of each 1/60 s frame; blinking characters show during frames 0-15 of
// every 32, the cursor during frames 0-7 of every 16. FrameClockUpdate is
// this at HostMillis().
void FrameClockAt(uint64_t ms);

// Starts the clock with the host's and hooks it to the adapter's reads of
// input status 1. The video BIOS installs it at boot.
void InstallFrameClock();

}  // namespace pc
