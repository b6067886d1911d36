// Code page 437 to Unicode, with the graphic characters for codes below 20h
// (☺ ☻ ♥ …) and 7Fh (⌂), as the screen shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

extern const char32_t kCp437ToUnicode[256];

// UTF-8 of one code page 437 character.
std::string Cp437ToUtf8(uint8_t c);
// Appends the UTF-8 of one code point (nothing past U+10FFFF).
void AppendUtf8(std::string& out, char32_t c);
// The code points of a UTF-8 string; malformed bytes are skipped.
std::vector<char32_t> DecodeUtf8(std::string_view s);
// The code page 437 byte of a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t u);

}  // namespace pc
