// String helpers shared by the screens.
#pragma once

#include <cstdint>

#include "platform/base/pstring.h"

// Removes the blanks (20h) at the start of s, then those at its end.
template <std::size_t N>
void TrimSpaces(PStr<N>& s) {
    std::size_t n = s.Size(), a = 0;
    while (a < n && s.Chars[a] == ' ') ++a;
    std::size_t b = n;
    while (b > a && s.Chars[b - 1] == ' ') --b;
    for (std::size_t i = a; i < b; ++i) s.Chars[i - a] = s.Chars[i];
    s.SetLength(b - a);
}

// s := length copies of ch.
template <std::size_t N>
void FillString(PStr<N>& s, uint8_t length, uint8_t ch) {
    std::size_t n = length < N ? length : N;
    for (std::size_t i = 0; i < n; ++i) s.Chars[i] = ch;
    s.SetLength(n);
}
