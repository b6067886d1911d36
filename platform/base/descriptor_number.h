// A descriptor number as the loader hands one to the menu in the
// environment: decimal, 0 to 65535, nothing after it.
#pragma once
#include <cerrno>
#include <cstdlib>

namespace pc {

// True, with `fd` set, when `text` is such a number.
inline bool ParseDescriptorNumber(const char* text, int& fd) {
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno || end == text || *end != '\0' || n < 0 || n > 65535) return false;
    fd = static_cast<int>(n);
    return true;
}

}  // namespace pc
