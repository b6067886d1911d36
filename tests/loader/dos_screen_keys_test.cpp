// The keys the terminal sends for the emulated PC's key events (scan code
// set 1 with the character, as the script gives them), the application
// cursor keys, and the shift state kept from the modifier keys.
#include <gtest/gtest.h>

#include <string>

#include "loader/dos_screen.h"
#include "platform/devices/machine.h"
#include "tests/loader/terminal_fixtures.h"
#include "tests/loader/text_screen.h"

namespace {

using terminal_test::DosScreenTest;
using terminal_test::KeyPress;
using text_screen::Hex;

// Returns only what this press queued, because TakeOutput empties the queue. Press holds the
// listed modifiers around the key.
std::string Send(loader::DosScreen& screen, const KeyPress& k) {
    terminal_test::Press(screen, k);
    return screen.TakeOutput();
}

TEST_F(DosScreenTest, KeysSendWhatATerminalSends) {
    namespace s = pc::scan;
    const uint8_t kA = 0x1E, kC = 0x2E, kX = 0x2D, k2 = 0x03;
    struct Case {
        const char* name;
        KeyPress key;
        std::string bytes;
    };
    // Ctrl and Alt cases carry character 0, so their bytes must come from the scan code: Alt with
    // 2Dh gives ESC x, and with Shift also held, ESC X. The e acute works the other way, with scan
    // code 0 and code page 437's 82h, sent as UTF-8 C3 A9. A lone NUL is built with std::string(1,
    // '\0'), since a literal would end at it and compare as empty.
    const Case cases[] = {
        {"a", {{}, kA, 'a'}, "a"},
        {"shift+a", {{s::kLeftShift}, kA, 'A'}, "A"},
        {"@", {{s::kRightShift}, k2, '@'}, "@"},
        {"e acute", {{}, 0, 0x82}, "\xC3\xA9"},
        {"space", {{}, s::kSpace, ' '}, " "},
        {"enter", {{}, s::kEnter, 0x0D}, "\r"},
        {"backspace", {{}, s::kBackspace, 0x08}, "\x7f"},
        {"tab", {{}, s::kTab, 0x09}, "\t"},
        {"esc", {{}, s::kEsc, 0x1B}, "\x1b"},
        {"up", {{}, s::kUp, 0}, "\x1b[A"},
        {"down", {{}, s::kDown, 0}, "\x1b[B"},
        {"right", {{}, s::kRight, 0}, "\x1b[C"},
        {"left", {{}, s::kLeft, 0}, "\x1b[D"},
        {"home", {{}, s::kHome, 0}, "\x1b[H"},
        {"end", {{}, s::kEnd, 0}, "\x1b[F"},
        {"pgup", {{}, s::kPgUp, 0}, "\x1b[5~"},
        {"pgdn", {{}, s::kPgDn, 0}, "\x1b[6~"},
        {"ins", {{}, s::kIns, 0}, "\x1b[2~"},
        {"del", {{}, s::kDel, 0}, "\x1b[3~"},
        {"f1", {{}, s::kF1, 0}, "\x1bOP"},
        {"f4", {{}, 0x3E, 0}, "\x1bOS"},
        {"f5", {{}, 0x3F, 0}, "\x1b[15~"},
        {"f10", {{}, s::kF10, 0}, "\x1b[21~"},
        {"ctrl+c", {{s::kCtrl}, kC, 0}, "\x03"},
        {"ctrl+shift+c", {{s::kCtrl, s::kLeftShift}, kC, 0}, "\x03"},
        {"ctrl+/", {{s::kCtrl}, 0x35, 0}, "\x1f"},
        {"ctrl+6", {{s::kCtrl}, 0x07, 0}, "\x1e"},
        {"ctrl+@", {{s::kCtrl, s::kLeftShift}, k2, 0}, std::string(1, '\0')},
        {"ctrl+space", {{s::kCtrl}, s::kSpace, 0}, std::string(1, '\0')},
        {"ctrl+backspace", {{s::kCtrl}, s::kBackspace, 0}, "\x08"},
        {"alt+x", {{s::kAlt}, kX, 0}, "\x1bx"},
        {"alt+shift+x", {{s::kAlt, s::kLeftShift}, kX, 0}, "\x1bX"},
        {"ctrl+up", {{s::kCtrl}, s::kUp, 0}, "\x1b[1;5A"},
        {"shift+tab", {{s::kLeftShift}, s::kTab, 0}, "\x1b[Z"},
        {"alt+enter", {{s::kAlt}, s::kEnter, 0}, "\x1b\r"},
        {"shift alone", {{}, s::kLeftShift, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, so no modifier or mode from one key reaches the next.
        loader::DosScreen screen;
        EXPECT_EQ(Hex(Send(screen, c.key)), Hex(c.bytes));
    }
}

TEST_F(DosScreenTest, CursorKeysFollowTheApplicationMode) {
    loader::DosScreen screen;
    screen.Feed("\x1b[?1h");  // what an editor asks for when it starts
    EXPECT_EQ(Hex(Send(screen, {{}, pc::scan::kUp, 0})), Hex("\x1bOA"));
    // Same screen, mode reset: the prefix must follow the mode at the moment of the press and go
    // back from ESC O to ESC [.
    screen.Feed("\x1b[?1l");
    EXPECT_EQ(Hex(Send(screen, {{}, pc::scan::kUp, 0})), Hex("\x1b[A"));
}

TEST(DosScreenKeys, ModifiersFollowTheirOwnPressesAndReleases) {
    namespace s = pc::scan;
    const uint8_t kX = 0x2D;
    loader::DosScreen screen;
    // Both Shift keys down, one up: still shifted.
    screen.Key(s::kLeftShift, true, 0);
    screen.Key(s::kRightShift, true, 0);
    screen.Key(s::kLeftShift, false, 0);
    screen.Key(s::kUp, true, 0);
    // The modifier parameter is 1 plus a bit for each modifier, Shift being 1, so 2 means the
    // right Shift still counts. Ctrl+Up above gives 5 in the same way, 1 + 4.
    EXPECT_EQ(Hex(screen.TakeOutput()), Hex("\x1b[1;2A"));
    screen.Key(s::kAlt, true, 0);
    // Right Shift and Alt are both still down here, with no release events sent for either. If Alt
    // stayed set, the x would come out with an ESC before it; if either did, the arrow would carry
    // a modifier parameter.
    screen.ReleaseModifiers();
    screen.Key(kX, true, 'x');
    screen.Key(s::kUp, true, 0);
    EXPECT_EQ(Hex(screen.TakeOutput()), Hex("x\x1b[A")) << "nothing held after a release of all";
}

}  // namespace
