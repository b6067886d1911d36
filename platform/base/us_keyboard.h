// The US keyboard layout as the keyboard BIOS and the script runner need it:
// which physical key (set 1 scan code) types a character, and which letter a
// letter key carries.
#pragma once

#include <cstdint>

namespace pc {

// Scan codes of the keys that change the shift state or have no character.
namespace scan {
constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kTab = 0x0F;
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kCtrl = 0x1D;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kRightShift = 0x36;
constexpr uint8_t kAlt = 0x38;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kCapsLock = 0x3A;
constexpr uint8_t kF1 = 0x3B;
constexpr uint8_t kF10 = 0x44;
constexpr uint8_t kNumLock = 0x45;
constexpr uint8_t kScrollLock = 0x46;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPgUp = 0x49;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPgDn = 0x51;
constexpr uint8_t kIns = 0x52;
constexpr uint8_t kDel = 0x53;
}  // namespace scan

struct UsKey {
    uint8_t scan = 0;
    bool shift = false;  // typed with Shift held
};

// The key that types the printable ASCII character c (20h-7Eh) on a US
// keyboard; false for any other character.
bool UsKeyForChar(char c, UsKey& key);

// The character a key of the main block types with or without Shift, or 0.
char UsCharOfKey(uint8_t scan, bool shift);

// The lower-case letter of a letter key ('q' for 10h), or 0 for other keys.
char UsLetterOfScan(uint8_t scan);

}  // namespace pc
