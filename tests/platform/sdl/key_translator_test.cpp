// The window's keyboard translation, fed SDL's and X's key events as plain
// values: what the machine (PC scan codes with their characters) and a
// terminal (HostKeyEvent) get. No display is needed.
#include "platform/sdl/key_translator.h"

#include <SDL_keycode.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using pc::KeyName;
using pc::KeyTranslator;
namespace host_mod = pc::host_mod;

// What reached the sink, one line an event: "K1E+61" a PC key 1Eh pressed
// with character 61h, "K1E-" its release; "T<name>:<ch>:<mods>:<text>" a
// terminal key, with KeyName's number and the character in hex.
class Recorder : public pc::InputSink {
  public:
    void Key(uint8_t scan, bool pressed, uint8_t character) override {
        // A release is written without a character, so one passed along with it would go unnoticed
        // here.
        char line[16];
        if (pressed) {
            std::snprintf(line, sizeof line, "K%02X+%02X", scan, character);
        } else {
            std::snprintf(line, sizeof line, "K%02X-", scan);
        }
        events.push_back(line);
    }
    void TerminalKey(const pc::HostKeyEvent& e) override {
        char line[48];
        std::snprintf(line, sizeof line, "T%d:%X:%d:", static_cast<int>(e.key),
                      static_cast<unsigned>(e.ch), e.mods);
        // The text is appended outside the buffer because its length is open; the numbers before
        // it fit into 48 bytes.
        events.push_back(line + e.text);
    }
    // The interface asks for these three, but keyboard translation is tested without them, so a
    // call would leave no trace in the events.
    void PointerAt(int, int) override {}
    void Button(int, bool) override {}
    void Close() override {}
    std::vector<std::string> events;
};

// Builds the line that Recorder::TerminalKey writes for such an event, so the two formats have to
// change together. The modifiers stand in decimal and the character in hex: 'a' with no modifiers
// and text "a" ends in ":61:0:a".
std::string Term(KeyName key, char32_t ch = 0, uint8_t mods = 0, const std::string& text = "") {
    char line[48];
    std::snprintf(line, sizeof line, "T%d:%X:%d:", static_cast<int>(key), static_cast<unsigned>(ch),
                  mods);
    return line + text;
}

// The defaults describe a bare key: no layout symbol, no modifiers and not a repeat.
pc::KeyboardEvent Ev(SDL_Scancode s, SDL_Keycode sym = 0, uint16_t mod = 0, bool repeat = false) {
    return pc::KeyboardEvent{s, sym, mod, repeat};
}

// Counts from 1, so Fn(1) is kF1 and Fn(10) is nine places on. This needs the function keys to
// stand in a row in KeyName.
KeyName Fn(int n) {
    return static_cast<KeyName>(static_cast<int>(KeyName::kF1) + n - 1);
}
// Counts from 0, unlike Fn: Kp(0) is kKp0 itself, and the keypad digits too have to stand in a
// row.
KeyName Kp(int n) {
    return static_cast<KeyName>(static_cast<int>(KeyName::kKp0) + n);
}

// Where each physical key lands: its PC scan code (0 for none) and the key a
// terminal is told of (kNone for the modifiers and locks).
TEST(KeyTranslator, EachKeyHasItsScanCodeAndTerminalName) {
    struct Case {
        SDL_Scancode key;
        uint8_t scan;
        KeyName name;
        // kChar: the character without an X event to tell the layout's, the
        // US key's.
        char32_t ch = 0;
    } cases[] = {
        {SDL_SCANCODE_A, 0x1E, KeyName::kChar, 'a'},
        {SDL_SCANCODE_Q, 0x10, KeyName::kChar, 'q'},
        {SDL_SCANCODE_Z, 0x2C, KeyName::kChar, 'z'},
        {SDL_SCANCODE_1, 0x02, KeyName::kChar, '1'},
        {SDL_SCANCODE_0, 0x0B, KeyName::kChar, '0'},
        {SDL_SCANCODE_SPACE, 0x39, KeyName::kChar, ' '},
        {SDL_SCANCODE_GRAVE, 0x29, KeyName::kChar, '`'},
        {SDL_SCANCODE_NONUSHASH, 0x2B, KeyName::kChar, '\\'},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56, KeyName::kChar, 0},
        {SDL_SCANCODE_SLASH, 0x35, KeyName::kChar, '/'},
        {SDL_SCANCODE_RETURN, 0x1C, KeyName::kEnter},
        {SDL_SCANCODE_TAB, 0x0F, KeyName::kTab},
        {SDL_SCANCODE_BACKSPACE, 0x0E, KeyName::kBackspace},
        {SDL_SCANCODE_ESCAPE, 0x01, KeyName::kEscape},
        {SDL_SCANCODE_F1, 0x3B, Fn(1)},
        {SDL_SCANCODE_F10, 0x44, Fn(10)},
        {SDL_SCANCODE_F11, 0x57, Fn(11)},
        {SDL_SCANCODE_F12, 0x58, Fn(12)},
        // The grey cursor and editing keys share their keypad twins' codes.
        {SDL_SCANCODE_HOME, 0x47, KeyName::kHome},
        {SDL_SCANCODE_KP_7, 0x47, Kp(7)},
        {SDL_SCANCODE_UP, 0x48, KeyName::kUp},
        {SDL_SCANCODE_KP_8, 0x48, Kp(8)},
        {SDL_SCANCODE_PAGEDOWN, 0x51, KeyName::kPageDown},
        {SDL_SCANCODE_KP_3, 0x51, Kp(3)},
        {SDL_SCANCODE_INSERT, 0x52, KeyName::kInsert},
        {SDL_SCANCODE_KP_0, 0x52, Kp(0)},
        {SDL_SCANCODE_DELETE, 0x53, KeyName::kDelete},
        {SDL_SCANCODE_KP_PERIOD, 0x53, KeyName::kKpPeriod},
        {SDL_SCANCODE_KP_1, 0x4F, Kp(1)},
        {SDL_SCANCODE_KP_5, 0x4C, Kp(5)},
        {SDL_SCANCODE_KP_9, 0x49, Kp(9)},
        {SDL_SCANCODE_KP_ENTER, 0x1C, KeyName::kKpEnter},
        {SDL_SCANCODE_KP_DIVIDE, 0x35, KeyName::kKpDivide},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37, KeyName::kKpMultiply},
        {SDL_SCANCODE_KP_MINUS, 0x4A, KeyName::kKpMinus},
        {SDL_SCANCODE_KP_PLUS, 0x4E, KeyName::kKpPlus},
        // The right Ctrl and Alt are the left ones to the PC.
        {SDL_SCANCODE_LCTRL, 0x1D, KeyName::kNone},
        {SDL_SCANCODE_RCTRL, 0x1D, KeyName::kNone},
        {SDL_SCANCODE_LSHIFT, 0x2A, KeyName::kNone},
        {SDL_SCANCODE_RSHIFT, 0x36, KeyName::kNone},
        {SDL_SCANCODE_RALT, 0x38, KeyName::kNone},
        {SDL_SCANCODE_CAPSLOCK, 0x3A, KeyName::kNone},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, KeyName::kNone},
        {SDL_SCANCODE_SCROLLLOCK, 0x46, KeyName::kNone},
        // Keys the PC lacks reach neither.
        {SDL_SCANCODE_LGUI, 0, KeyName::kNone},
        {SDL_SCANCODE_APPLICATION, 0, KeyName::kNone},
        {SDL_SCANCODE_MODE, 0, KeyName::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SDL scancode " + std::to_string(c.key));
        // A new translator for each key, so that nothing held or waiting from one row can reach
        // the next.
        KeyTranslator keys;
        Recorder sink;
        // A press waits for the text that may follow it. None comes here, so the flush sends it on
        // with character 00, and the key-up then adds the release.
        keys.KeyDown(Ev(c.key), sink);
        keys.Flush(sink);
        keys.KeyUp(Ev(c.key), sink);
        std::vector<std::string> want;
        // The terminal is told first and of the press only, while the PC gets press and release.
        // For SDL_SCANCODE_LGUI both conditions fail and the expected list stays empty.
        if (c.name != KeyName::kNone) want.push_back(Term(c.name, c.ch));
        char line[16];
        if (c.scan) {
            std::snprintf(line, sizeof line, "K%02X+00", c.scan);
            want.push_back(line);
            std::snprintf(line, sizeof line, "K%02X-", c.scan);
            want.push_back(line);
        }
        EXPECT_EQ(sink.events, want);
    }
}

// A step fed to the translation.
struct Step {
    // The kind decides which members count: kDown and kUp use key, kX the two X symbols, kText the
    // text and the modifiers held. kFlush and kFocusLost use none of them.
    enum Kind { kX, kDown, kUp, kText, kFlush, kFocusLost } kind;
    pc::KeyboardEvent key{};
    unsigned long base = 0, shifted = 0;  // kX
    std::string text;                     // kText
    uint16_t held = 0;                    // kText: the modifiers held
};
// Gives the layout's symbols for a key without and with Shift. It has to come right before the
// Down or Up of the same key, which is the event it describes.
Step X(unsigned long base, unsigned long shifted) {
    return Step{Step::kX, {}, base, shifted, "", 0};
}
Step Down(SDL_Scancode s, SDL_Keycode sym = 0, uint16_t mod = 0, bool repeat = false) {
    return Step{Step::kDown, Ev(s, sym, mod, repeat), 0, 0, "", 0};
}
Step Up(SDL_Scancode s, uint16_t mod = 0) {
    return Step{Step::kUp, Ev(s, 0, mod), 0, 0, "", 0};
}
// Stands for the text SDL reports after a press. Without a Down waiting before it, it is input of
// its own that belongs to no key.
Step Text(const std::string& text, uint16_t held = 0) {
    return Step{Step::kText, {}, 0, 0, text, held};
}
// Says that no text will follow, which sends on a waiting press without one.
Step Flush() {
    return Step{Step::kFlush, {}, 0, 0, "", 0};
}
Step FocusLost() {
    return Step{Step::kFocusLost, {}, 0, 0, "", 0};
}

struct Fed {
    std::vector<std::string> events;
    int full_screen_toggles = 0;
};
// The translator belongs to the caller and keeps its held keys from one call to the next, but the
// recorder is new each time, so the result lists only what these steps caused.
Fed Feed(KeyTranslator& keys, const std::vector<Step>& steps) {
    Recorder sink;
    Fed fed;
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::kX:
                // XKey gets no sink, so it cannot produce an event itself; what it is told shows
                // only in the key events after it.
                keys.XKey(s.base, s.shifted);
                break;
            case Step::kDown:
                // KeyDown alone reports a window action, and it does so through its result and not
                // through the sink, hence the separate count.
                if (keys.KeyDown(s.key, sink) == KeyTranslator::WindowAction::kToggleFullScreen)
                    ++fed.full_screen_toggles;
                break;
            case Step::kUp:
                keys.KeyUp(s.key, sink);
                break;
            case Step::kText:
                keys.Text(s.text.c_str(), s.held, sink);
                break;
            case Step::kFlush:
                keys.Flush(sink);
                break;
            case Step::kFocusLost:
                keys.FocusLost(sink);
                break;
        }
    }
    fed.events = sink.events;
    return fed;
}

constexpr uint8_t kShift = host_mod::kShift, kCtrl = host_mod::kCtrl, kAlt = host_mod::kAlt;

TEST(KeyTranslator, PressesCarryTheirTextAndTheLayoutsCharacter) {
    struct Case {
        const char* name;
        // The first case shows the flow: X tells the layout's symbols, Down starts a press that
        // waits, and Text completes it. The terminal gets character and text, the PC scan 1Eh with
        // 61h. Without a Text step the PC's character stays 00, though the terminal still learns
        // the key's.
        std::vector<Step> steps;
        // The PC's character is in code page 437, not in UTF-8: the two bytes C3 A9 of é arrive as
        // 82h. The euro sign has no place there, so its key goes down with 00, while the terminal
        // gets the text unchanged.
        std::vector<std::string> want;
    } cases[] = {
        {"a letter and its text",
         {X('a', 'A'), Down(SDL_SCANCODE_A, 'a'), Text("a"), Up(SDL_SCANCODE_A)},
         {Term(KeyName::kChar, 'a', 0, "a"), "K1E+61", "K1E-"}},
        {"Shift gives the shifted character to both",
         {X('a', 'A'), Down(SDL_SCANCODE_A, 'a', KMOD_LSHIFT), Text("A", KMOD_LSHIFT)},
         {Term(KeyName::kChar, 'A', kShift, "A"), "K1E+41"}},
        {"Ctrl+C gets no text: the press goes on at the flush, without a character",
         {X('c', 'C'), Down(SDL_SCANCODE_C, 'c', KMOD_LCTRL), Flush()},
         {Term(KeyName::kChar, 'c', kCtrl), "K2E+00"}},
        {"a release hands on the press still waiting",
         {Down(SDL_SCANCODE_A, 'a'), Up(SDL_SCANCODE_A)},
         {Term(KeyName::kChar, 'a'), "K1E+00", "K1E-"}},
        {"a German layout's Z key (the US Y place) is z to the terminal, Y's scan to the PC",
         {X('z', 'Z'), Down(SDL_SCANCODE_Y, 'z'), Text("z")},
         {Term(KeyName::kChar, 'z', 0, "z"), "K15+7A"}},
        {"Ctrl with a Cyrillic layout is Ctrl with the US key of that place",
         {X(XK_Cyrillic_ef, XK_Cyrillic_EF), Down(SDL_SCANCODE_A, 0x444, KMOD_LCTRL), Flush()},
         {Term(KeyName::kChar, 'a', kCtrl), "K1E+00"}},
        {"without an X event, a shifted letter's character is the upper-case sym",
         {Down(SDL_SCANCODE_B, 'b', KMOD_RSHIFT), Flush()},
         {Term(KeyName::kChar, 'B', kShift), "K30+00"}},
        {"a character outside code page 437 is dropped; its key still goes down",
         {Down(SDL_SCANCODE_E, 'e'), Text("\xE2\x82\xAC"), Flush()},
         {Term(KeyName::kChar, 'e', 0, "\xE2\x82\xAC"), "K12+00"}},
        {"text without a key is a press and release of no scan code",
         {Text("\xC3\xA9")},
         {Term(KeyName::kNone, 0, 0, "\xC3\xA9"), "K00+82", "K00-"}},
        {"text without a key carries the modifiers held",
         {Text("\xC3\xA9", KMOD_LSHIFT)},
         {Term(KeyName::kNone, 0, kShift, "\xC3\xA9"), "K00+82", "K00-"}},
        {"a modifier alone reaches only the PC",
         {Down(SDL_SCANCODE_LSHIFT, 0, KMOD_LSHIFT), Flush(), Up(SDL_SCANCODE_LSHIFT)},
         {"K2A+00", "K2A-"}},
        {"a new press hands on the one before it",
         {Down(SDL_SCANCODE_LCTRL, 0, KMOD_LCTRL), Down(SDL_SCANCODE_X, 'x', KMOD_LCTRL), Flush()},
         {"K1D+00", Term(KeyName::kChar, 'x', kCtrl), "K2D+00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may leave a key held, as the Shift case does with A, so each starts with a
        // translator of its own.
        KeyTranslator keys;
        EXPECT_EQ(Feed(keys, c.steps).events, c.want);
    }
}

TEST(KeyTranslator, AltEnterAndAltGrStayWithTheWindow) {
    struct Case {
        const char* name;
        // Alt+Enter is recognised by the modifier bits of the Enter event: the repeat case has no
        // press of Alt among its steps. AltGr is told from Alt by the X symbol before it, as SDL
        // gives both as the right Alt with KMOD_RALT.
        std::vector<Step> steps;
        std::vector<std::string> want;
        // Checked beside the events because a swallowed Alt+Enter leaves none: an ignored key and
        // a toggled window would otherwise look the same.
        int toggles;
    } cases[] = {
        {"Alt+Enter toggles full screen; neither it nor its release reaches anyone",
         {Down(SDL_SCANCODE_LALT, 0, KMOD_LALT), Flush(),
          Down(SDL_SCANCODE_RETURN, '\r', KMOD_LALT), Up(SDL_SCANCODE_RETURN, KMOD_LALT)},
         {"K38+00"},
         1},
        {"a held Alt+Enter's repeats toggle nothing more",
         {Down(SDL_SCANCODE_KP_ENTER, '\r', KMOD_RALT),
          Down(SDL_SCANCODE_KP_ENTER, '\r', KMOD_RALT, true),
          Down(SDL_SCANCODE_KP_ENTER, '\r', KMOD_RALT, true), Up(SDL_SCANCODE_KP_ENTER)},
         {},
         1},
        {"AltGr is swallowed and is no Alt: AltGr+Q types @",
         {X(XK_ISO_Level3_Shift, XK_ISO_Level3_Shift), Down(SDL_SCANCODE_RALT, 0, KMOD_RALT),
          X('q', 'Q'), Down(SDL_SCANCODE_Q, 'q', KMOD_RALT), Text("@", KMOD_RALT),
          Up(SDL_SCANCODE_Q, KMOD_RALT), X(XK_ISO_Level3_Shift, XK_ISO_Level3_Shift),
          Up(SDL_SCANCODE_RALT, KMOD_RALT)},
         {Term(KeyName::kChar, 'q', 0, "@"), "K10+40", "K10-"},
         0},
        {"a layout's mode switch is AltGr too",
         {X(XK_Mode_switch, XK_Mode_switch), Down(SDL_SCANCODE_RALT, 0, KMOD_RALT),
          Up(SDL_SCANCODE_RALT, KMOD_RALT)},
         {},
         0},
        {"the US layout's right Alt is Alt",
         {X(XK_Alt_R, XK_Meta_R), Down(SDL_SCANCODE_RALT, 0, KMOD_RALT), X('x', 'X'),
          Down(SDL_SCANCODE_X, 'x', KMOD_RALT), Flush()},
         {"K38+00", Term(KeyName::kChar, 'x', kAlt), "K2D+00"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyTranslator keys;
        const Fed run = Feed(keys, c.steps);
        EXPECT_EQ(run.events, c.want);
        EXPECT_EQ(run.full_screen_toggles, c.toggles);
    }
}

// Left and right keys give the same bit, and bits add up when several are held. Caps Lock gives
// none, while Num Lock has a bit of its own.
TEST(KeyTranslator, ModifiersInATerminalsSense) {
    struct Case {
        uint16_t mod;
        uint8_t want;
    } cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LSHIFT, kShift},
        {KMOD_RSHIFT, kShift},
        {KMOD_RCTRL, kCtrl},
        {KMOD_LALT, kAlt},
        {KMOD_RALT, kAlt},
        {KMOD_NUM, host_mod::kNumLock},
        {KMOD_CAPS, 0},
        {KMOD_LSHIFT | KMOD_LCTRL | KMOD_LALT, kShift | kCtrl | kAlt},
    };
    // One translator serves the whole table: it has seen no AltGr, so the right Alt bit counts as
    // Alt.
    KeyTranslator keys;
    for (const Case& c : cases) EXPECT_EQ(keys.Modifiers(c.mod), c.want) << "mod " << c.mod;
}

// AltGr held makes the right Alt bit no Alt until AltGr goes up or the window
// loses the keyboard, while the left Alt stays Alt.
TEST(KeyTranslator, AltGrHeldIsNoAltUntilItsReleaseOrTheFocusGoes) {
    KeyTranslator keys;
    // The events of this call are dropped; it matters only for marking AltGr as held inside the
    // translator. The symbol from X does that, since the same Down without it would be a plain
    // right Alt.
    Feed(keys, {X(XK_ISO_Level3_Shift, 0), Down(SDL_SCANCODE_RALT, 0, KMOD_RALT)});
    EXPECT_EQ(keys.Modifiers(KMOD_RALT), 0);
    // Both Alt bits are set: the right one is discounted as AltGr and the left one alone still
    // makes an Alt.
    EXPECT_EQ(keys.Modifiers(KMOD_LALT | KMOD_RALT), kAlt);
    Feed(keys, {Up(SDL_SCANCODE_RALT, KMOD_RALT)});
    EXPECT_EQ(keys.Modifiers(KMOD_RALT), kAlt);

    // AltGr is pressed a second time so that the loss of the focus, and not a key-up, has to clear
    // the mark. Otherwise each later right Alt would be taken for AltGr.
    Feed(keys, {X(XK_ISO_Level3_Shift, 0), Down(SDL_SCANCODE_RALT, 0, KMOD_RALT)});
    EXPECT_EQ(keys.Modifiers(KMOD_RALT), 0);
    Feed(keys, {FocusLost()});
    EXPECT_EQ(keys.Modifiers(KMOD_RALT), kAlt);
}

// Keys held when the window loses the keyboard go up, or a Shift would stay
// down for ever; a press still waiting for its text goes on first.
TEST(KeyTranslator, LosingTheFocusReleasesEveryKeyHeld) {
    KeyTranslator keys;
    // The Shift is flushed and so already down, but A is still waiting when the focus goes. It has
    // to be sent on before the releases, or the PC would get "K1E-" for a key it never saw
    // pressed.
    const Fed run = Feed(keys, {Down(SDL_SCANCODE_LSHIFT, 0, KMOD_LSHIFT), Flush(),
                                Down(SDL_SCANCODE_A, 'a', KMOD_LSHIFT), FocusLost()});
    // The terminal gets 'A' from the Shift bit and the symbol 'a', as there was no X event. The
    // PC's character is 00 because the text never came.
    const std::vector<std::string> want = {"K2A+00", Term(KeyName::kChar, 'A', kShift), "K1E+00",
                                           "K1E-", "K2A-"};
    EXPECT_EQ(run.events, want);
    // Nothing is held any more.
    EXPECT_TRUE(Feed(keys, {FocusLost()}).events.empty());
}

}  // namespace
