// The hand-off area and the low memory it points into, as the loader reads
// them after the menu ends: bytes 0-7 are the area at 0000:04F0 (a word that
// says quit, run or untouched, then the far pointers to the path and the
// tail), the rest is split in two and laid at those pointers. The loader must
// read only low memory, refuse (never cut) a path over 79 and a tail over 120
// characters or one that runs past low memory, split the tail without losing
// or inventing characters, and plan no command with a name the host would
// read differently.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/handoff.h"
#include "loader/command_plan.h"
#include "loader/loader.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Range {
    uint32_t at, n;
};

// Copies bytes into low memory at a linear address, cut at its end.
Range Lay(uint32_t at, const uint8_t* bytes, size_t n) {
    if (at >= pc::kLowMemorySize) return {at, 0};
    n = std::min<size_t>(n, pc::kLowMemorySize - at);
    std::memcpy(pc::LowMemory() + at, bytes, n);
    return {at, static_cast<uint32_t>(n)};
}

// The string at a far pointer as the loader must read it; `whole` when it
// is within `limit` and low memory holds all of it.
std::string Expected(uint16_t ofs, uint16_t seg, size_t limit, bool& whole) {
    const uint32_t at = pc::Linear(seg, ofs);
    const uint8_t* low = pc::LowMemory();
    size_t n = std::min<size_t>(low[at], pc::kLowMemorySize - at - 1);
    whole = n == low[at] && n <= limit;
    return std::string(reinterpret_cast<const char*>(low + at + 1), n);
}

// The tail without its quotes and without the blanks between words.
std::string Kept(const std::string& tail) {
    std::string out;
    bool quoted = false;
    for (char c : tail) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c != ' ' || quoted) {
            out += c;
        }
    }
    return out;
}

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool booted = (pc::BootTestMachine(), true);
    (void)booted;
    uint8_t area[8] = {};
    std::memcpy(area, data, std::min<size_t>(size, 8));
    const uint8_t* rest = size > 8 ? data + 8 : data;
    const size_t restSize = size > 8 ? size - 8 : 0;
    const size_t half = restSize / 2;

    const uint16_t first = Word(area);
    const uint16_t pathOfs = Word(area), pathSeg = Word(area + 2);
    const uint16_t tailOfs = Word(area + 4), tailSeg = Word(area + 6);
    std::vector<Range> laid;
    laid.push_back(Lay(pc::Linear(pathSeg, pathOfs), rest, half));
    laid.push_back(Lay(pc::Linear(tailSeg, tailOfs), rest + half, restSize - half));
    laid.push_back(Lay(pc::Linear(0, formats::kHandOffOfs), area, sizeof area));

    const loader::HandOff h = loader::ReadHandOff();
    if (first == 0xFFFF) {
        fuzz::Check(h.kind == loader::HandOff::Kind::Unmarked, "the mark was not seen");
    } else if (first == 0) {
        fuzz::Check(h.kind == loader::HandOff::Kind::Quit, "a quit was not seen");
    } else {
        fuzz::Check(h.kind == loader::HandOff::Kind::Run, "a command was not seen");
        bool path_whole = false, tail_whole = false;
        fuzz::Check(h.path == Expected(pathOfs, pathSeg, 79, path_whole),
                    "the path is not what lies there");
        fuzz::Check(h.tail == Expected(tailOfs, tailSeg, 120, tail_whole),
                    "the tail is not what lies there");
        fuzz::Check((h.refused == 0) == (path_whole && tail_whole),
                    "a string over its limit is run, or one within it refused");
        fuzz::Check(h.refused == 0 || !h.refusal.empty(), "a refusal without its line");
    }

    // The strings of the area, and the raw bytes as well, which reach the
    // planner longer than a hand-off can give them.
    const std::string rawPath(reinterpret_cast<const char*>(rest), half);
    const std::string rawTail(reinterpret_cast<const char*>(rest + half), restSize - half);
    const std::pair<const std::string*, const std::string*> plans[] = {{&h.path, &h.tail},
                                                                       {&rawPath, &rawTail}};
    for (const auto& [path, tail] : plans) {
        const std::vector<std::string> words = loader::SplitTail(*tail);
        std::string joined;
        for (const std::string& w : words) joined += w;
        fuzz::Check(joined == Kept(*tail), "splitting the tail lost or added characters");

        const loader::HostCommand cmd = loader::PlanCommand(*path, *tail);
        if (cmd.error != 0) {
            fuzz::Check(cmd.program.empty(), "a refused command has a program");
            continue;
        }
        fuzz::Check(!cmd.program.empty() && !cmd.args.empty() && cmd.args[0] == cmd.program,
                    "a planned command without its program");
        // The host takes every name up to its first NUL: a name with one in
        // it would start or pass something other than what the menu asked for.
        for (const std::string& a : cmd.args) {
            fuzz::Check(a.find('\0') == std::string::npos, "a NUL in an argument of", *path);
        }
    }

    loader::MarkHandOff();
    fuzz::Check(loader::ReadHandOff().kind == loader::HandOff::Kind::Unmarked,
                "the mark is not read back");
    for (const Range& r : laid) std::memset(pc::LowMemory() + r.at, 0, r.n);
    return 0;
}
