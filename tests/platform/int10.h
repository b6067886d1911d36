// A call of the video BIOS (int 10h) with the registers a test sets.
#pragma once

#include <cstdint>

#include "platform/devices/cpu.h"

inline pc::Registers Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::Intr(0x10, r);
    return r;
}
