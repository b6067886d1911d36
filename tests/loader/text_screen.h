// The DOS text screen of mode 03h in low memory as the loader's tests read
// it, and bytes shown in hex for a failing case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/lowmem.h"

namespace text_screen {

inline uint8_t CharAt(int row, int col) {
    return pc::MemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2));
}
inline uint8_t AttrAt(int row, int col) {
    return pc::MemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2 + 1));
}
inline std::string Hex(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

}  // namespace text_screen
