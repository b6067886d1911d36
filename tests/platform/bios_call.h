// A call of a BIOS or driver interrupt with the registers a test sets: the
// video BIOS (int 10h), the mouse driver (int 33h).
#pragma once

#include <cstdint>

#include "platform/devices/cpu.h"

inline pc::Registers CallInterrupt(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                                   uint16_t dx = 0) {
    pc::Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::Intr(vector, r);
    return r;
}

inline pc::Registers Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return CallInterrupt(0x10, ax, bx, cx, dx);
}
