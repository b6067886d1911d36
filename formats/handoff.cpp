#include "formats/handoff.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

struct FarPointer {
    uint16_t ofs = 0;
    uint16_t seg = 0;
};

uint32_t Linear(FarPointer p) {
    return (static_cast<uint32_t>(p.seg) << 4) + p.ofs;
}

uint16_t Word(std::span<const uint8_t> low, uint32_t at) {
    return static_cast<uint16_t>(low[at] | low[at + 1] << 8);
}
void SetWord(std::span<uint8_t> low, uint32_t at, uint16_t v) {
    low[at] = static_cast<uint8_t>(v);
    low[at + 1] = static_cast<uint8_t>(v >> 8);
}
FarPointer ReadPointer(std::span<const uint8_t> low, uint32_t at) {
    return FarPointer{Word(low, at), Word(low, at + 2)};
}
void WritePointer(std::span<uint8_t> low, uint32_t at, FarPointer p) {
    SetWord(low, at, p.ofs);
    SetWord(low, at + 2, p.seg);
}

void Store(uint8_t* at, std::string_view s, std::size_t limit) {
    const std::size_t n = std::min(s.size(), limit);
    at[0] = static_cast<uint8_t>(n);
    std::memcpy(at + 1, s.data(), n);
}

std::string_view Stored(const CommandBuffer& buffer, std::size_t at) {
    return std::string_view(reinterpret_cast<const char*>(buffer.Bytes + at + 1), buffer.Bytes[at]);
}

// The far pointer to a byte of a buffer at seg:ofs. A buffer at offset 0 of
// its segment would give the path's pointer an offset word of 0, which reads
// as the order to quit; the same byte one paragraph lower in segment terms
// has an offset of at least 16.
FarPointer BufferPointer(uint16_t seg, uint16_t ofs, std::size_t offset) {
    return FarPointer{static_cast<uint16_t>(ofs + 16 + offset), static_cast<uint16_t>(seg - 1)};
}

// The string a far pointer points at: a length byte and its characters, up
// to the end of low memory. `whole` is false when it is longer than `limit`
// or the end of low memory cut it.
std::string ReadString(std::span<const uint8_t> low, FarPointer p, std::size_t limit, bool& whole) {
    const uint32_t at = Linear(p);
    whole = true;
    if (at >= low.size()) return {};
    std::size_t n = low[at];
    if (at + 1 + n > low.size()) {
        n = low.size() - at - 1;
        whole = false;
    }
    if (n > limit) whole = false;
    return std::string(reinterpret_cast<const char*>(low.data() + at + 1), n);
}

}  // namespace

void StoreCommand(CommandBuffer& buffer, std::string_view path, std::string_view tail) {
    Store(buffer.Bytes + kPathOffset, path, kPathLimit);
    Store(buffer.Bytes + kTailOffset, tail, kTailLimit);
}

std::string_view StoredPath(const CommandBuffer& buffer) {
    return Stored(buffer, kPathOffset);
}
std::string_view StoredTail(const CommandBuffer& buffer) {
    return Stored(buffer, kTailOffset);
}

void WriteRun(std::span<uint8_t> low, uint16_t seg, uint16_t ofs,
              std::optional<std::string_view> name) {
    WritePointer(low, kHandOffOfs, BufferPointer(seg, ofs, kPathOffset));
    WritePointer(low, kTailPtrOfs, BufferPointer(seg, ofs, kTailOffset));
    if (!name) return;
    const uint32_t buffer = Linear(FarPointer{ofs, seg});
    Store(low.data() + buffer + kNameOffset, *name, kEntryNameLimit);
    WritePointer(low, kEntryNameOfs, BufferPointer(seg, ofs, kNameOffset));
}

void WriteQuit(std::span<uint8_t> low) {
    SetWord(low, kHandOffOfs, 0);
}

void MarkHandOff(std::span<uint8_t> low) {
    SetWord(low, kHandOffOfs, kHandOffMark);
    WritePointer(low, kEntryNameOfs, FarPointer{});
}

HandOff ReadHandOff(std::span<const uint8_t> low) {
    HandOff h;
    const uint16_t first = Word(low, kHandOffOfs);
    if (first == kHandOffMark) return h;
    if (first == 0) {
        h.kind = HandOff::Kind::Quit;
        return h;
    }
    h.kind = HandOff::Kind::Run;
    h.path = ReadString(low, ReadPointer(low, kHandOffOfs), kPathLimit, h.path_whole);
    h.tail = ReadString(low, ReadPointer(low, kTailPtrOfs), kTailLimit, h.tail_whole);
    const FarPointer name = ReadPointer(low, kEntryNameOfs);
    if (name.seg != 0 || name.ofs != 0) {
        bool name_whole = true;
        h.name = ReadString(low, name, kEntryNameLimit, name_whole);
        if (h.name.size() > kEntryNameLimit) h.name.resize(kEntryNameLimit);
    }
    return h;
}

}  // namespace formats
