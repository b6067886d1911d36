// The keys of the emulated PC as a terminal sends them to the program.
#include <vterm.h>

#include "loader/dos_screen.h"
#include "platform/cp437.h"
#include "platform/us_keyboard.h"

namespace loader {

namespace {

char32_t Cp437ToUnicode(uint8_t c) {
    // Below 20h the code page's table has the screen's graphic characters;
    // typed, those codes are the control characters themselves.
    return c < 0x20 ? c : pc::kCp437ToUnicode[c];
}

VTermModifier Modifiers(bool shift, bool ctrl, bool alt) {
    int m = VTERM_MOD_NONE;
    if (shift) m |= VTERM_MOD_SHIFT;
    if (ctrl) m |= VTERM_MOD_CTRL;
    if (alt) m |= VTERM_MOD_ALT;
    return static_cast<VTermModifier>(m);
}

VTermKey FunctionKey(int n) {
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

// The key libvterm names for a scan code of a key with no character.
VTermKey NamedKey(uint8_t scan) {
    namespace s = pc::scan;
    switch (scan) {
        case s::kEnter:
            return VTERM_KEY_ENTER;
        case s::kTab:
            return VTERM_KEY_TAB;
        case s::kBackspace:
            return VTERM_KEY_BACKSPACE;
        case s::kEsc:
            return VTERM_KEY_ESCAPE;
        case s::kUp:
            return VTERM_KEY_UP;
        case s::kDown:
            return VTERM_KEY_DOWN;
        case s::kLeft:
            return VTERM_KEY_LEFT;
        case s::kRight:
            return VTERM_KEY_RIGHT;
        case s::kIns:
            return VTERM_KEY_INS;
        case s::kDel:
            return VTERM_KEY_DEL;
        case s::kHome:
            return VTERM_KEY_HOME;
        case s::kEnd:
            return VTERM_KEY_END;
        case s::kPgUp:
            return VTERM_KEY_PAGEUP;
        case s::kPgDn:
            return VTERM_KEY_PAGEDOWN;
        case 0x57:  // F11
            return FunctionKey(11);
        case 0x58:  // F12
            return FunctionKey(12);
        default:
            break;
    }
    if (scan >= s::kF1 && scan <= s::kF10) return FunctionKey(scan - s::kF1 + 1);
    return VTERM_KEY_NONE;
}

}  // namespace

void DosScreen::ReleaseModifiers() {
    shift_ = ctrl_ = alt_ = lshift_ = rshift_ = false;
}

void DosScreen::Key(uint8_t scan, bool pressed, uint8_t character) {
    namespace s = pc::scan;
    switch (scan) {
        case s::kLeftShift:
            lshift_ = pressed;
            shift_ = lshift_ || rshift_;
            return;
        case s::kRightShift:
            rshift_ = pressed;
            shift_ = lshift_ || rshift_;
            return;
        case s::kCtrl:
            ctrl_ = pressed;
            return;
        case s::kAlt:
            alt_ = pressed;
            return;
        default:
            break;
    }
    if (!pressed) return;
    VTermModifier mod = Modifiers(shift_, ctrl_, alt_);
    // The keys a terminal has its own sequences for, whatever character the
    // host's text input gave them (Enter gives 0Dh, Tab 09h).
    VTermKey key = NamedKey(scan);
    if (key != VTERM_KEY_NONE) {
        vterm_keyboard_key(vt_, key, mod);
        return;
    }
    if (character >= 0x20 && character != 0x7F) {
        // The character already carries Shift; Alt is sent as an ESC prefix.
        vterm_keyboard_unichar(vt_, Cp437ToUnicode(character), mod);
        return;
    }
    // With Ctrl or Alt held the host gives no character: the key's own, the
    // lower-case letter for Ctrl (Ctrl+Shift+A is 01h as Ctrl+A is).
    char c = pc::UsCharOfKey(scan, shift_ && !(ctrl_ && pc::UsLetterOfScan(scan)));
    if (c != 0) vterm_keyboard_unichar(vt_, static_cast<unsigned char>(c), mod);
}

}  // namespace loader
