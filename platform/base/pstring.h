// Length-prefixed strings of the language run-time: one length byte, then up
// to N characters of code page 437. The layout is the one files and tables
// store, so a PStr<N> inside a record is exactly 1 + N bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pc {

template <std::size_t N>
struct PStr {
    static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");
    uint8_t Length = 0;
    uint8_t Chars[N] = {};

    static constexpr std::size_t Capacity = N;

    PStr() = default;
    PStr(const char* s) { Assign(std::string_view(s)); }
    PStr(std::string_view s) { Assign(s); }
    template <std::size_t M>
    PStr(const PStr<M>& other) {
        Assign(other.View());
    }

    // The length as stored may exceed the capacity in a damaged record; every
    // reader goes through Size(), which never lets it reach past the field.
    std::size_t Size() const { return std::min<std::size_t>(Length, N); }
    bool Empty() const { return Size() == 0; }

    std::string_view View() const {
        return std::string_view(reinterpret_cast<const char*>(Chars), Size());
    }
    std::string Str() const { return std::string(View()); }

    // 1-based access, as the run-time's strings index.
    uint8_t& operator[](std::size_t i) { return Chars[i - 1]; }
    uint8_t operator[](std::size_t i) const { return Chars[i - 1]; }

    // Assignment cuts at the capacity, as the run-time does.
    void Assign(std::string_view s) {
        std::size_t n = std::min(s.size(), N);
        std::memcpy(Chars, s.data(), n);
        Length = static_cast<uint8_t>(n);
    }
    void SetLength(std::size_t n) { Length = static_cast<uint8_t>(std::min(n, N)); }

    template <std::size_t M>
    PStr& operator+=(const PStr<M>& other) {
        Append(other.View());
        return *this;
    }
    PStr& operator+=(std::string_view s) {
        Append(s);
        return *this;
    }
    PStr& operator+=(char c) {
        Append(std::string_view(&c, 1));
        return *this;
    }
    void Append(std::string_view s) {
        std::size_t have = Size();
        std::size_t n = std::min(s.size(), N - have);
        std::memcpy(Chars + have, s.data(), n);
        Length = static_cast<uint8_t>(have + n);
    }

    template <std::size_t M>
    bool operator==(const PStr<M>& other) const {
        return View() == other.View();
    }
    bool operator==(std::string_view s) const { return View() == s; }
    bool operator==(const char* s) const { return View() == std::string_view(s); }
};

using ShortString = PStr<255>;

template <std::size_t N, std::size_t M>
ShortString operator+(const PStr<N>& a, const PStr<M>& b) {
    ShortString r(a.View());
    r.Append(b.View());
    return r;
}
template <std::size_t N>
ShortString operator+(const PStr<N>& a, std::string_view b) {
    ShortString r(a.View());
    r.Append(b);
    return r;
}
template <std::size_t N>
ShortString operator+(std::string_view a, const PStr<N>& b) {
    ShortString r(a);
    r.Append(b.View());
    return r;
}
template <std::size_t N>
ShortString operator+(const PStr<N>& a, const char* b) {
    return a + std::string_view(b);
}
template <std::size_t N>
ShortString operator+(const char* a, const PStr<N>& b) {
    return std::string_view(a) + b;
}

}  // namespace pc

using pc::PStr;
using pc::ShortString;
