// The hand-off: what the menu leaves in low memory for the loader when it
// ends, and how the loader reads it.
//
// The area lies at 0000:04F0, in the inter-application communication area:
//
//   0000:04F0  far pointer (offset word, then segment word) to the program's
//              path: a length byte and at most 79 characters. Its offset word
//              is FFFFh while the menu runs (the loader's mark: a menu that
//              ends without a word left nothing) and 0000h when the menu quit.
//   0000:04F4  far pointer to the command tail: a length byte and at most 120
//              characters.
//   0000:04F8  far pointer to the name of the entry that runs (a length byte
//              and up to 20 characters), for the window's title; 0:0 when the
//              command has no entry's name (the OS shell). The loader clears
//              it before each start of the menu.
//
// The strings lie in the menu's command buffer of 256 bytes: the path at
// offset 0, the entry's name at 80 (in bytes the path leaves free), the tail
// at 128. The loader follows the pointers wherever they lead in low memory.
//
// Every function here takes low memory as one byte span indexed by linear
// address (segment x 16 + offset), as pc::LowMemory() lays it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace formats {

constexpr uint16_t kHandOffOfs = 0x04F0;    // 0000:04F0, the path's pointer and the word that marks
constexpr uint16_t kTailPtrOfs = 0x04F4;    // 0000:04F4
constexpr uint16_t kEntryNameOfs = 0x04F8;  // 0000:04F8
constexpr uint16_t kHandOffMark = 0xFFFF;   // word 0 while the menu runs

constexpr std::size_t kPathLimit = 79;  // DOS's longest path
constexpr std::size_t kTailLimit = 120;
constexpr std::size_t kEntryNameLimit = 20;

// The menu's command buffer.
struct CommandBuffer {
    uint8_t Bytes[256];
};
constexpr std::size_t kPathOffset = 0;
constexpr std::size_t kNameOffset = 80;
constexpr std::size_t kTailOffset = 128;

// The command as a launch resolves it: the path and the tail, each cut to its
// limit (the caller refuses what does not fit before it gets here).
void StoreCommand(CommandBuffer& buffer, std::string_view path, std::string_view tail);
std::string_view StoredPath(const CommandBuffer& buffer);
std::string_view StoredTail(const CommandBuffer& buffer);

// The menu's last word before it ends to run a command: the far pointers to
// the path and the tail of the command buffer at seg:ofs of low memory, and,
// when `name` is given, the entry's name stored in the buffer (cut to 20
// characters) with its pointer beside them.
void WriteRun(std::span<uint8_t> low, uint16_t seg, uint16_t ofs,
              std::optional<std::string_view> name);
// The menu's last word before it ends for good: word 0 := 0, the rest kept.
void WriteQuit(std::span<uint8_t> low);
// The loader's mark before each start of the menu: word 0 := FFFFh, the
// entry's name pointer := 0:0, the rest kept.
void MarkHandOff(std::span<uint8_t> low);

// What the area holds.
struct HandOff {
    enum class Kind { Quit, Run, Unmarked };
    Kind kind = Kind::Unmarked;
    // As the length bytes give them, within low memory.
    std::string path;
    std::string tail;
    // False when the string is longer than its limit, or runs past low memory.
    bool path_whole = true;
    bool tail_whole = true;
    // The entry's name, cut to 20 characters (it is only shown); empty when none was left.
    std::string name;
};
HandOff ReadHandOff(std::span<const uint8_t> low);

}  // namespace formats
