// Code page 437 to Unicode, with the graphic characters for codes below 20h
// (☺ ☻ ♥ …) and 7Fh (⌂), as the screen shows them.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

extern const char32_t kCp437ToUnicode[256];

// UTF-8 of one code page 437 character.
std::string Cp437ToUtf8(uint8_t c);
// The code page 437 byte of a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t u);

}  // namespace pc
