// Faults injected for tests: the n-th call of an operation fails with a
// code, set by a test or read from DORVEK_DOS_FAULT.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace pc {

namespace {

using dos_detail::EqualNoCase;

// One slot per operation, so a new fault for an operation replaces the earlier one and its count.
struct Fault {
    bool active = false;
    uint32_t nth = 0;
    uint32_t calls = 0;
    uint16_t code = 0;
    std::string file;  // empty: every call counts
};
std::array<Fault, static_cast<std::size_t>(DosOp::Count)> g_faults;

}  // namespace

namespace dos_detail {

// Only calls that pass both the active and the file test are counted. With nth 3 and file B.DAT,
// calls on A.DAT leave the count alone and the third call on B.DAT gets the code.
uint16_t InjectedFault(DosOp op, std::string_view path) {
    Fault& f = g_faults[static_cast<std::size_t>(op)];
    if (!f.active) return 0;
    if (!f.file.empty()) {
        // The colon is a separator too, so C:B.DAT is compared as B.DAT.
        std::size_t cut = path.find_last_of("\\/:");
        if (!EqualNoCase(cut == std::string_view::npos ? path : path.substr(cut + 1), f.file)) {
            return 0;
        }
    }
    if (++f.calls != f.nth) return 0;
    // A fault fires once; later calls of the operation go through until it is set again.
    f.active = false;
    return f.code;
}

}  // namespace dos_detail

void SetDosFaultForTest(DosOp op, uint32_t nth, uint16_t code, std::string_view file) {
    g_faults[static_cast<std::size_t>(op)] = Fault{true, nth, 0, code, std::string(file)};
}
void ClearDosFaultsForTest() {
    g_faults.fill(Fault{});
}
namespace {

// Two names may share a slot: erase and delete in one setting clash as a second fault for the same
// operation.
constexpr std::pair<std::string_view, DosOp> kFaultOpNames[] = {
    {"open", DosOp::Open},    {"create", DosOp::Create},       {"read", DosOp::Read},
    {"write", DosOp::Write},  {"flush", DosOp::Flush},         {"seek", DosOp::Seek},
    {"size", DosOp::Size},    {"close", DosOp::Close},         {"erase", DosOp::Erase},
    {"delete", DosOp::Erase}, {"rename", DosOp::Rename},       {"link", DosOp::Link},
    {"chdir", DosOp::ChDir},  {"findfirst", DosOp::FindFirst},
};

// A decimal number from 1 to `max`, digits only.
bool ParseCount(std::string_view s, uint32_t max, uint32_t& out) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; the limit counts
    // leading zeros too.
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v == 0 || v > max) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Empty parts are kept, so "a,,b" gives three. The parts are views into the caller's text, which
// must outlive them.
std::vector<std::string_view> SplitAt(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

}  // namespace

// Items are parsed into a local table, so an error in a later one leaves the faults in force
// untouched. A trailing comma makes an empty item, which is refused.
bool SetDosFaultsFromText(std::string_view setting, std::string& error) {
    error.clear();
    std::array<Fault, static_cast<std::size_t>(DosOp::Count)> faults{};
    for (std::string_view item : SplitAt(setting, ',')) {
        std::string quoted = std::string(1, '"').append(item).append(1, '"');
        std::vector<std::string_view> f = SplitAt(item, ':');
        if (f.size() < 3 || f.size() > 4) {
            error = quoted + " is not op:nth:code or op:nth:code:FILE";
            return false;
        }
        const DosOp* op = nullptr;
        for (const auto& [name, value] : kFaultOpNames) {
            if (EqualNoCase(f[0], name)) op = &value;
        }
        if (!op) {
            error = quoted + ": unknown operation \"" + std::string(f[0]) + "\"";
            return false;
        }
        uint32_t nth = 0, code = 0;
        if (!ParseCount(f[1], 0xFFFFFFFFu, nth)) {
            error = quoted + ": the call number must be 1 or more";
            return false;
        }
        // Zero is refused because InjectedFault returns it to mean that no fault is due.
        if (!ParseCount(f[2], 0xFFFF, code)) {
            error = quoted + ": the code must be 1 to 65535";
            return false;
        }
        // InjectedFault compares only the last path component, so a name with a directory could
        // never match.
        if (f.size() == 4 &&
            (f[3].empty() || f[3].find_first_of("\\/") != std::string_view::npos)) {
            error = quoted + ": the file is a name without a directory";
            return false;
        }
        Fault& slot = faults[static_cast<std::size_t>(*op)];
        if (slot.active) {
            error = quoted + ": a second fault for the same operation";
            return false;
        }
        slot = Fault{true, nth, 0, static_cast<uint16_t>(code),
                     f.size() == 4 ? std::string(f[3]) : std::string()};
    }
    // The whole table is replaced: operations not named in the setting lose their faults, and
    // counts restart at zero.
    g_faults = std::move(faults);
    return true;
}

}  // namespace pc
