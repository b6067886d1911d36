// Reading text video memory in tests: the cell of a 1-based column and row of
// an 80-column screen at B800h, as the monitor would show it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/devices/lowmem.h"

namespace textcells {

struct Cell {
    uint8_t ch;
    uint8_t attr;
};

inline Cell At(int col, int row) {
    const uint8_t* p = pc::LowPtr(0xB800, static_cast<uint16_t>((row - 1) * 160 + (col - 1) * 2));
    return Cell{p[0], p[1]};
}

// The characters of `width` cells from (col, row).
inline std::string Chars(int col, int row, int width) {
    std::string s;
    for (int i = 0; i < width; ++i) s += static_cast<char>(At(col + i, row).ch);
    return s;
}

// Fills the whole 80 x 25 screen with one character and attribute.
inline void Fill(uint8_t ch, uint8_t attr) {
    for (int i = 0; i < 2000; ++i) {
        uint8_t* p = pc::LowPtr(0xB800, static_cast<uint16_t>(i * 2));
        p[0] = ch;
        p[1] = attr;
    }
}

}  // namespace textcells
