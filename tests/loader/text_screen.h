// The DOS text screen of mode 03h in low memory as the loader's tests read
// it (cells, rows, the cursor), the lines of a `text` dump, and bytes shown in hex or as
// escapes for a failing case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/devices/lowmem.h"

namespace text_screen {

inline uint8_t CharAt(int row, int col) {
    return pc::MemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2));
}
inline uint8_t AttrAt(int row, int col) {
    return pc::MemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2 + 1));
}
// One row of the text screen as its bytes, blanks at the end cut.
inline std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(CharAt(row, c));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}
// The cursor of page 0 in the BIOS data area: row << 8 | column.
inline uint16_t Cursor() {
    return pc::MemW(pc::kBiosDataSeg, pc::kCursorPosOfs);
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

// Bytes as text, controls and bytes from 7Fh up as \xNN.
inline std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The lines of a `text` dump, each without its trailing blanks.
inline std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        std::string line = s.substr(start, end - start);
        lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        start = end + 1;
    }
    return lines;
}

}  // namespace text_screen
