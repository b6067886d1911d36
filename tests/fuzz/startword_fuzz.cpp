// The start-up number: any text through ConvertNumber, checked against a
// plain reading of the same rules.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/startup.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Blanks, then '$' and 1 to 8 significant hexadecimal digits' worth of value
// (at most FFFFFFFFh), or an optional sign and decimal digits within the
// signed 32-bit range, and nothing after them.
bool Reference(std::string_view t, int32_t& value) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    uint64_t v = 0;
    if (i < t.size() && t[i] == '$') {
        if (++i == t.size()) return false;
        for (; i < t.size(); ++i) {
            char c = t[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFull) return false;
        }
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + static_cast<uint64_t>(t[i] - '0');
        if (v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    }
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parameter comes from a DOS command line: at most 255 characters.
    if (size > 255) size = 255;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NumberConversion n = ConvertNumber(text);
    int32_t expected = 0;
    const bool valid = Reference(text, expected);
    const std::string shown(text);

    if (n.error == 0) {
        fuzz::Check(valid, "accepted a text that is not a number:", shown);
        fuzz::Check(n.value == expected, "wrong value for", shown);
        const NumberConversion back = ConvertNumber(std::to_string(n.value));
        fuzz::Check(back.error == 0 && back.value == n.value, "value does not parse back:", shown);
    } else {
        fuzz::Check(!valid, "refused a number:", shown);
        fuzz::Check(n.value == 0, "value not 0 on error:", shown);
        fuzz::Check(n.error >= 1 && n.error <= size + 1, "error position out of range:", shown);
    }
    return 0;
}
