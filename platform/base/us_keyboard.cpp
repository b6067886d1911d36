/*
 * Translates between characters and scan codes in both directions from one table of runs of
 * consecutive codes; a character's index in its string is its key's distance from the run's first
 * code. Space has no row and is answered before the table is searched.
 */
#include "platform/base/us_keyboard.h"

#include <cstring>

namespace pc {

namespace {
// One row of the US main block: the characters of consecutive scan codes
// from `first`, unshifted and shifted.
struct KeyRow {
    uint8_t first;
    const char* plain;
    const char* shifted;
};
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};
}  // namespace

bool UsKeyForChar(char c, UsKey& key) {
    if (c == ' ') {
        key = {scan::kSpace, false};
        return true;
    }
    // strchr also matches the terminating zero, so '\0' would otherwise be found at index 12 of
    // the first row and give scan code 0Eh.
    if (c == '\0') return false;
    for (const KeyRow& row : kRows) {
        if (const char* p = std::strchr(row.plain, c)) {
            key = {static_cast<uint8_t>(row.first + (p - row.plain)), false};
            return true;
        }
        if (const char* p = std::strchr(row.shifted, c)) {
            key = {static_cast<uint8_t>(row.first + (p - row.shifted)), true};
            return true;
        }
    }
    return false;
}

char UsCharOfKey(uint8_t scan, bool shift) {
    if (scan == scan::kSpace) return ' ';
    for (const KeyRow& row : kRows) {
        std::size_t n = std::strlen(row.plain);
        // The length of plain bounds both strings, so a row's two strings must stay equally long.
        if (scan >= row.first && scan < row.first + n) {
            return (shift ? row.shifted : row.plain)[scan - row.first];
        }
    }
    return 0;
}

char UsLetterOfScan(uint8_t scan) {
    char c = UsCharOfKey(scan, false);
    return c >= 'a' && c <= 'z' ? c : 0;
}

}  // namespace pc
