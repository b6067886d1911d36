// The bytes the terminal sends for the host's keys, against what xterm sends
// for them (with Alt sending ESC first, xterm's metaSendsEscape), for every
// combination of Shift, Alt and Ctrl.
#include "loader/term_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "loader/dos_screen.h"
#include "platform/devices/machine.h"
#include "tests/loader/text_screen.h"

namespace {

using pc::KeyName;
namespace mod = pc::host_mod;

using text_screen::Hex;

// Builds the prefix for a failure message. The names come in a fixed order and each ends in "+",
// so the key's name can follow at once: Shift with Ctrl on the up key reads "shift+ctrl+up", and
// no modifiers give an empty prefix.
std::string ModsName(int mods) {
    std::string s;
    if (mods & mod::kShift) s += "shift+";
    if (mods & mod::kAlt) s += "alt+";
    if (mods & mod::kCtrl) s += "ctrl+";
    if (mods & mod::kNumLock) s += "numlock+";
    return s;
}

// Passes one key event through the screen and returns the bytes it put out for the program. The
// result is whatever output is waiting, so a caller that fed or moved something first has to take
// that output before calling, or it shows up here.
std::string Send(loader::DosScreen& screen, KeyName key, int mods, char32_t ch = 0,
                 std::string_view text = {}) {
    pc::HostKeyEvent k;
    k.key = key;
    k.mods = static_cast<uint8_t>(mods);
    k.ch = ch;
    k.text = std::string(text);
    screen.HostKey(k);
    return screen.TakeOutput();
}

// gtest builds a new fixture for each test, so no terminal state passes from one test to the next.
// The screen member is constructed before SetUp boots the machine.
class TermKeysTest : public ::testing::Test {
  protected:
    void SetUp() override { pc::BootTestMachine(); }
    // Shared by all rows of a test. Rows that switch terminal modes use a screen of their own
    // instead, because a mode would stay on for the rows after them.
    loader::DosScreen screen_;
};

// xterm's modified form of a key: the parameter is 1 + 1 for Shift, 2 for
// Alt, 4 for Ctrl.
struct CsiKey {
    const char* name;
    KeyName key;
    const char* plain;   // without modifiers
    // Keys told apart by their final letter have "1" here; the keys that end in "~" are told apart
    // by this number.
    const char* number;  // the form CSI number ; parameter final
    char final;
};
// F2 to F11 are counted up from kF1, so the enumerators must stay contiguous. The numbers of the
// function keys are not: they skip 16 and 22. F1 to F4 begin with ESC O when plain but take the
// CSI form once a modifier is held.
constexpr CsiKey kCsiKeys[] = {
    {"up", KeyName::kUp, "\x1b[A", "1", 'A'},
    {"down", KeyName::kDown, "\x1b[B", "1", 'B'},
    {"right", KeyName::kRight, "\x1b[C", "1", 'C'},
    {"left", KeyName::kLeft, "\x1b[D", "1", 'D'},
    {"home", KeyName::kHome, "\x1b[H", "1", 'H'},
    {"end", KeyName::kEnd, "\x1b[F", "1", 'F'},
    {"insert", KeyName::kInsert, "\x1b[2~", "2", '~'},
    {"delete", KeyName::kDelete, "\x1b[3~", "3", '~'},
    {"pgup", KeyName::kPageUp, "\x1b[5~", "5", '~'},
    {"pgdn", KeyName::kPageDown, "\x1b[6~", "6", '~'},
    {"f1", KeyName::kF1, "\x1bOP", "1", 'P'},
    {"f2", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 1), "\x1bOQ", "1", 'Q'},
    {"f3", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 2), "\x1bOR", "1", 'R'},
    {"f4", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 3), "\x1bOS", "1", 'S'},
    {"f5", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 4), "\x1b[15~", "15", '~'},
    {"f6", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 5), "\x1b[17~", "17", '~'},
    {"f7", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 6), "\x1b[18~", "18", '~'},
    {"f8", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 7), "\x1b[19~", "19", '~'},
    {"f9", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 8), "\x1b[20~", "20", '~'},
    {"f10", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 9), "\x1b[21~", "21", '~'},
    {"f11", static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 10), "\x1b[23~", "23", '~'},
    {"f12", KeyName::kF12, "\x1b[24~", "24", '~'},
};

TEST_F(TermKeysTest, CursorEditingAndFunctionKeysWithEveryModifier) {
    for (const CsiKey& k : kCsiKeys) {
        // Counting from 0 to 7 gives every combination only while Shift, Alt and Ctrl are the bits
        // 1, 2 and 4; the parameter below, 1 + mods, rests on the same values.
        for (int mods = 0; mods < 8; ++mods) {
            // Shift+Ctrl+F5 has mods 5, so the parameter is 6 and the bytes are ESC [ 15 ; 6 ~.
            // Alt+F1 has mods 2 and gives ESC [ 1 ; 3 P. Without modifiers there is no parameter
            // at all.
            const std::string want = mods == 0 ? std::string(k.plain)
                                               : std::string("\x1b[") + k.number + ";" +
                                                     std::to_string(1 + mods) + k.final;
            EXPECT_EQ(Hex(Send(screen_, k.key, mods)), Hex(want)) << ModsName(mods) << k.name;
        }
    }
}

// Keys whose bytes xterm makes from the character: control characters with
// Ctrl, an ESC first with Alt.
struct PlainKey {
    const char* name;
    KeyName key;
    // The key's own character, with Shift applied. It can differ from the text: the euro row has
    // 'e' here and the euro sign as text, and the text is what must be sent.
    char32_t ch;
    const char* text;  // what the text input gives without Ctrl and Alt
    int mods;          // Shift and Ctrl; each row is tried with and without Alt
    // A C string, so it cannot show a NUL: the rows for Ctrl+Space, Ctrl+@ and Ctrl+2 read as
    // empty, and the test turns that into one NUL byte.
    const char* bytes;
};
// With Ctrl, a letter keeps its low five bits, so 'a' (0x61) and 'A' (0x41) both give 0x01. The
// digits 3 to 7 stand for 0x1B to 0x1F and 8 for 0x7F. Characters with no control code, such as 1,
// 9 and '-', are sent as themselves.
constexpr PlainKey kPlainKeys[] = {
    {"a", KeyName::kChar, 'a', "a", 0, "a"},
    {"A", KeyName::kChar, 'A', "A", mod::kShift, "A"},
    {"ctrl+a", KeyName::kChar, 'a', "", mod::kCtrl, "\x01"},
    {"ctrl+shift+a", KeyName::kChar, 'A', "", mod::kCtrl | mod::kShift, "\x01"},
    {"ctrl+z", KeyName::kChar, 'z', "", mod::kCtrl, "\x1a"},
    {"ctrl+i", KeyName::kChar, 'i', "", mod::kCtrl, "\t"},
    {"ctrl+j", KeyName::kChar, 'j', "", mod::kCtrl, "\n"},
    {"ctrl+m", KeyName::kChar, 'm', "", mod::kCtrl, "\r"},
    {"ctrl+[", KeyName::kChar, '[', "", mod::kCtrl, "\x1b"},
    {"ctrl+\\", KeyName::kChar, '\\', "", mod::kCtrl, "\x1c"},
    {"ctrl+]", KeyName::kChar, ']', "", mod::kCtrl, "\x1d"},
    {"ctrl+/", KeyName::kChar, '/', "", mod::kCtrl, "\x1f"},
    {"ctrl+?", KeyName::kChar, '?', "", mod::kCtrl | mod::kShift, "?"},
    {"ctrl+_", KeyName::kChar, '_', "", mod::kCtrl | mod::kShift, "\x1f"},
    {"ctrl+-", KeyName::kChar, '-', "", mod::kCtrl, "-"},
    {"ctrl+space", KeyName::kChar, ' ', "", mod::kCtrl, std::string_view("\0", 1).data()},
    {"ctrl+@", KeyName::kChar, '@', "", mod::kCtrl | mod::kShift, ""},
    {"ctrl+2", KeyName::kChar, '2', "", mod::kCtrl, ""},
    {"ctrl+3", KeyName::kChar, '3', "", mod::kCtrl, "\x1b"},
    {"ctrl+4", KeyName::kChar, '4', "", mod::kCtrl, "\x1c"},
    {"ctrl+5", KeyName::kChar, '5', "", mod::kCtrl, "\x1d"},
    {"ctrl+6", KeyName::kChar, '6', "", mod::kCtrl, "\x1e"},
    {"ctrl+^", KeyName::kChar, '^', "", mod::kCtrl | mod::kShift, "\x1e"},
    {"ctrl+7", KeyName::kChar, '7', "", mod::kCtrl, "\x1f"},
    {"ctrl+8", KeyName::kChar, '8', "", mod::kCtrl, "\x7f"},
    {"ctrl+1", KeyName::kChar, '1', "", mod::kCtrl, "1"},
    {"ctrl+9", KeyName::kChar, '9', "", mod::kCtrl, "9"},
    {"space", KeyName::kChar, ' ', " ", 0, " "},
    {"shift+space", KeyName::kChar, ' ', " ", mod::kShift, " "},
    {"euro (AltGr+E)", KeyName::kChar, 'e', "\xe2\x82\xac", 0, "\xe2\x82\xac"},
    {"cyrillic ve", KeyName::kChar, 'd', "\xd0\xb2", 0, "\xd0\xb2"},
    {"enter", KeyName::kEnter, 0, "", 0, "\r"},
    {"shift+enter", KeyName::kEnter, 0, "", mod::kShift, "\r"},
    {"ctrl+enter", KeyName::kEnter, 0, "", mod::kCtrl, "\r"},
    {"tab", KeyName::kTab, 0, "", 0, "\t"},
    {"shift+tab", KeyName::kTab, 0, "", mod::kShift, "\x1b[Z"},
    {"ctrl+tab", KeyName::kTab, 0, "", mod::kCtrl, "\t"},
    {"backspace", KeyName::kBackspace, 0, "", 0, "\x7f"},
    {"shift+backspace", KeyName::kBackspace, 0, "", mod::kShift, "\x7f"},
    {"ctrl+backspace", KeyName::kBackspace, 0, "", mod::kCtrl, "\x08"},
    {"ctrl+shift+backspace", KeyName::kBackspace, 0, "", mod::kCtrl | mod::kShift, "\x08"},
    {"escape", KeyName::kEscape, 0, "", 0, "\x1b"},
    {"shift+escape", KeyName::kEscape, 0, "", mod::kShift, "\x1b"},
    {"ctrl+escape", KeyName::kEscape, 0, "", mod::kCtrl, "\x1b"},
};

// Each row runs twice on the same screen. Alt must add exactly one ESC in front and change nothing
// else, also where the bytes already begin with ESC: Alt+Shift+Tab is ESC ESC [ Z.
TEST_F(TermKeysTest, CharactersAndControlKeysWithAndWithoutAlt) {
    for (const PlainKey& k : kPlainKeys) {
        // Rows with an empty expectation send one NUL byte.
        std::string bytes = k.bytes;
        // The string has to hold a real NUL, so that its length is 1 and Hex compares a byte. For
        // this reason no row of the table can mean "sends nothing"; the next test covers that.
        if (bytes.empty()) bytes.assign(1, '\0');
        // With Ctrl held the bytes must come from the character alone. With only Alt added the
        // text is still passed, so Alt with the euro sign expects 1B E2 82 AC.
        const std::string text = k.mods & mod::kCtrl ? "" : k.text;
        EXPECT_EQ(Hex(Send(screen_, k.key, k.mods, k.ch, text)), Hex(bytes)) << k.name;
        EXPECT_EQ(Hex(Send(screen_, k.key, k.mods | mod::kAlt, k.ch, text)), Hex("\x1b" + bytes))
            << "alt+" << k.name;
    }
}

// Without Ctrl, a character key that brings no text must not fall back on its character, or a dead
// key would type its accent and then the composed letter too.
TEST_F(TermKeysTest, AKeyThatTypedNoTextSendsNothing) {
    // A dead key (its text comes with the next key) and Shift+a dead key.
    EXPECT_EQ(Hex(Send(screen_, KeyName::kChar, 0, '\'')), "");
    EXPECT_EQ(Hex(Send(screen_, KeyName::kChar, mod::kShift, '"')), "");
    // The reverse case: no key and no character, only text, which goes out as its UTF-8 bytes.
    EXPECT_EQ(Hex(Send(screen_, KeyName::kNone, 0, 0, "\xc3\xa9")), "C3 A9 ")
        << "the composed text";
}

// Each key is sent twice to one screen, before and after the application modes are switched on, so
// a row shows what the modes change and what they leave alone.
TEST_F(TermKeysTest, TheKeypadFollowsNumLockAndTheApplicationModes) {
    struct Case {
        const char* name;
        KeyName key;
        int mods;
        const char* text;
        const char* bytes;
        const char* application;  // after ESC [?1h ESC = (cursor and keypad application modes)
    };
    constexpr KeyName kKp0 = KeyName::kKp0;
    // Relies on the keypad digits following kKp0 in order in the enumeration.
    auto kp = [](int n) { return static_cast<KeyName>(static_cast<int>(kKp0) + n); };
    // With NumLock the digits and the period send their text in both modes. Without it, the cursor
    // keys, Home and End change from ESC [ to ESC O, while the "~" keys, the 5 and a key with Ctrl
    // keep their CSI form. The operators and Enter send ESC O and their code plus 0x40: '+' is
    // 0x2B, so 0x6B, 'k'; Enter is 0x0D, so 0x4D, 'M'.
    const Case cases[] = {
        {"kp1 numlock", kp(1), mod::kNumLock, "1", "1", "1"},
        {"kp5 numlock", kp(5), mod::kNumLock, "5", "5", "5"},
        {"kp9 numlock", kp(9), mod::kNumLock, "9", "9", "9"},
        {"kp0 numlock", kp(0), mod::kNumLock, "0", "0", "0"},
        {"kp. numlock", KeyName::kKpPeriod, mod::kNumLock, ".", ".", "."},
        {"kp8", kp(8), 0, "", "\x1b[A", "\x1bOA"},
        {"kp2", kp(2), 0, "", "\x1b[B", "\x1bOB"},
        {"kp6", kp(6), 0, "", "\x1b[C", "\x1bOC"},
        {"kp4", kp(4), 0, "", "\x1b[D", "\x1bOD"},
        {"kp7", kp(7), 0, "", "\x1b[H", "\x1bOH"},
        {"kp1", kp(1), 0, "", "\x1b[F", "\x1bOF"},
        {"kp9", kp(9), 0, "", "\x1b[5~", "\x1b[5~"},
        {"kp3", kp(3), 0, "", "\x1b[6~", "\x1b[6~"},
        {"kp0", kp(0), 0, "", "\x1b[2~", "\x1b[2~"},
        {"kp.", KeyName::kKpPeriod, 0, "", "\x1b[3~", "\x1b[3~"},
        {"kp5", kp(5), 0, "", "\x1b[E", "\x1b[E"},
        {"ctrl+kp8", kp(8), mod::kCtrl, "", "\x1b[1;5A", "\x1b[1;5A"},
        {"kp+", KeyName::kKpPlus, mod::kNumLock, "+", "+", "\x1bOk"},
        {"kp-", KeyName::kKpMinus, mod::kNumLock, "-", "-", "\x1bOm"},
        {"kp*", KeyName::kKpMultiply, mod::kNumLock, "*", "*", "\x1bOj"},
        {"kp/", KeyName::kKpDivide, mod::kNumLock, "/", "/", "\x1bOo"},
        {"kp enter", KeyName::kKpEnter, mod::kNumLock, "", "\r", "\x1bOM"},
    };
    for (const Case& c : cases) {
        // A new screen for each row, since the modes fed below would otherwise still be on for the
        // next row's first check.
        loader::DosScreen screen;
        EXPECT_EQ(Hex(Send(screen, c.key, c.mods, 0, c.text)), Hex(c.bytes)) << c.name;
        screen.Feed("\x1b[?1h\x1b=");
        EXPECT_EQ(Hex(Send(screen, c.key, c.mods, 0, c.text)), Hex(c.application))
            << c.name << " in the application modes";
    }
}

// Checks the conversion from scan code, character and modifiers to a host key event by itself,
// with no screen involved.
TEST_F(TermKeysTest, ThePcKeysOfTheScriptMeanTheSameKeys) {
    struct Case {
        uint8_t scan, character, mods;
        KeyName key;
        char32_t ch;
    };
    // Where the character is 0, the scan code and Shift have to supply it: 0x03 with Ctrl and
    // Shift gives '@', the shifted 2. Where the scan code is 0, only the character counts: 0x82
    // becomes é with no key name.
    const Case cases[] = {
        {0x1E, 'a', 0, KeyName::kChar, 'a'},
        {0x1E, 0, mod::kCtrl, KeyName::kChar, 'a'},
        {0x03, 0, mod::kCtrl | mod::kShift, KeyName::kChar, '@'},
        {0x35, 0, mod::kCtrl, KeyName::kChar, '/'},
        {0x0E, 0x08, 0, KeyName::kBackspace, 0},
        {0x48, 0, 0, KeyName::kUp, 0},
        {0x58, 0, 0, KeyName::kF12, 0},
        {0, 0x82, 0, KeyName::kNone, U'é'},
    };
    for (const Case& c : cases) {
        const pc::HostKeyEvent k = loader::HostKeyOfPcKey(c.scan, c.character, c.mods);
        // The cast makes the message show a number; a uint8_t would be printed as a character.
        EXPECT_EQ(k.key, c.key) << int(c.scan);
        EXPECT_EQ(k.ch, c.ch) << int(c.scan);
        EXPECT_EQ(k.mods, c.mods) << int(c.scan);
    }
}

// Mouse reports as xterm encodes them (ctlseqs: X10 with 32 added to the
// button and to the 1-based cell, SGR as CSI < button ; column ; row M or m),
// for what each mode reports. The pointer is at row 3, column 12.
TEST_F(TermKeysTest, MouseReportsFollowTheModeAndTheEncodingTheProgramChose) {
    struct Step {
        char what;  // m: move to row 3 column 13; p, r: press, release; w: wheel
        // Counted from 1: 1 is left, 2 middle, 3 right, and 4 and 5 are the wheel. The reports
        // count from 0 and give the wheel 64 and 65.
        int button;
        int mods;
    };
    struct Case {
        const char* name;
        const char* modes;
        std::vector<Step> steps;
        std::string bytes;
    };
    // In X10 form the left button at column 13, row 4 is 0, 13 and 4 plus 32: space, '-' and '$'.
    // Its release has button 3, so '#', whichever button it was; SGR keeps the button and ends in
    // 'm'. Ctrl adds 16, so the middle button gives 17. Motion adds 32: 32 with the left button
    // held, 35 with none. The UTF-8 row equals X10 because values below 128 take one byte.
    const Case cases[] = {
        {"clicks, X10", "\x1b[?1000h", {{'p', 1, 0}, {'r', 1, 0}}, "\x1b[M -$\x1b[M#-$"},
        {"clicks, SGR",
         "\x1b[?1000h\x1b[?1006h",
         {{'p', 1, 0}, {'r', 1, 0}},
         "\x1b[<0;13;4M\x1b[<0;13;4m"},
        {"right button, SGR", "\x1b[?1000h\x1b[?1006h", {{'p', 3, 0}}, "\x1b[<2;13;4M"},
        {"middle with Ctrl, SGR",
         "\x1b[?1000h\x1b[?1006h",
         {{'p', 2, mod::kCtrl}},
         "\x1b[<17;13;4M"},
        {"clicks, UTF-8", "\x1b[?1000h\x1b[?1005h", {{'p', 1, 0}}, "\x1b[M -$"},
        {"wheel, SGR",
         "\x1b[?1000h\x1b[?1006h",
         {{'w', 4, 0}, {'w', 5, 0}},
         "\x1b[<64;13;4M\x1b[<65;13;4M"},
        {"wheel, X10", "\x1b[?1000h", {{'w', 4, 0}}, "\x1b[M`-$"},
        {"clicks report no motion",
         "\x1b[?1000h\x1b[?1006h",
         {{'p', 1, 0}, {'m', 0, 0}},
         "\x1b[<0;13;4M"},
        {"drags report motion with a button",
         "\x1b[?1002h\x1b[?1006h",
         {{'m', 0, 0}, {'p', 1, 0}, {'m', 0, 0}},
         "\x1b[<0;14;4M\x1b[<32;15;4M"},
        {"all motion", "\x1b[?1003h\x1b[?1006h", {{'m', 0, 0}}, "\x1b[<35;14;4M"},
        {"no mode, no report", "", {{'p', 1, 0}, {'r', 1, 0}}, ""},
    };
    for (const Case& c : cases) {
        loader::DosScreen screen;
        screen.Feed(c.modes);
        // Puts the pointer in place after the modes are set. With all motion on, this move can
        // itself be reported, so the output is taken and dropped before the steps begin.
        screen.MouseMove(3, 12, 0);
        screen.TakeOutput();
        int col = 12;
        for (const Step& st : c.steps) {
            if (st.what == 'm') {
                // Each move goes one column further, so the pointer really enters a new cell. In
                // the drag row the first move reaches column 13 unreported, the press reports 14
                // counted from 1, and the second move reports 15.
                screen.MouseMove(3, ++col, st.mods);
            } else {
                // Everything but 'r' counts as a press, so a wheel step is a press with no release
                // after it.
                screen.MouseButton(st.button, st.what != 'r', st.mods);
            }
        }
        // Taken once after all steps, so the order of the reports is checked and an extra one
        // fails the row.
        EXPECT_EQ(Hex(screen.TakeOutput()), Hex(c.bytes)) << c.name;
    }
}

}  // namespace
