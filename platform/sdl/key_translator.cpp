#include "platform/sdl/key_translator.h"

#include <SDL_keycode.h>
#include <X11/keysym.h>

#include <utility>

#include "platform/base/cp437.h"
#include "platform/base/us_keyboard.h"

namespace pc {

namespace {

// The PC set-1 scan code of a physical key, 0 for keys the PC lacks. The
// grey cursor and editing keys share the codes of their keypad twins, and
// the right Ctrl and Alt those of the left ones.
uint8_t PcScanCode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10)
        return static_cast<uint8_t>(0x3B + (s - SDL_SCANCODE_F1));
    static constexpr uint8_t kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    };
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return kLetters[s - SDL_SCANCODE_A];
    // SDL orders the digit row 1 ... 9, 0 as the PC does (02h ... 0Bh).
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0)
        return static_cast<uint8_t>(0x02 + (s - SDL_SCANCODE_1));
    switch (s) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return 0x1C;
        case SDL_SCANCODE_ESCAPE:
            return 0x01;
        case SDL_SCANCODE_BACKSPACE:
            return 0x0E;
        case SDL_SCANCODE_TAB:
            return 0x0F;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH:
            return 0x2B;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
        case SDL_SCANCODE_KP_DIVIDE:
            return 0x35;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 0x56;
        case SDL_SCANCODE_CAPSLOCK:
            return 0x3A;
        case SDL_SCANCODE_F11:
            return 0x57;
        case SDL_SCANCODE_F12:
            return 0x58;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return 0x1D;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return 0x38;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return 0x45;
        case SDL_SCANCODE_SCROLLLOCK:
            return 0x46;
        case SDL_SCANCODE_KP_MULTIPLY:
        case SDL_SCANCODE_PRINTSCREEN:
            return 0x37;
        case SDL_SCANCODE_KP_MINUS:
            return 0x4A;
        case SDL_SCANCODE_KP_PLUS:
            return 0x4E;
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_KP_7:
            return 0x47;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_KP_8:
            return 0x48;
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_KP_9:
            return 0x49;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_KP_4:
            return 0x4B;
        case SDL_SCANCODE_KP_5:
            return 0x4C;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_KP_6:
            return 0x4D;
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_KP_1:
            return 0x4F;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_KP_2:
            return 0x50;
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_KP_3:
            return 0x51;
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_KP_0:
            return 0x52;
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_KP_PERIOD:
            return 0x53;
        default:
            return 0;
    }
}

// The key a terminal needs for a physical key: kChar for the keys that type
// characters, kNone for the modifiers and locks.
KeyName TerminalKeyName(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<KeyName>(static_cast<int>(KeyName::kF1) + (s - SDL_SCANCODE_F1));
    // SDL orders the keypad's digits 1 ... 9, 0.
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
        return static_cast<KeyName>(static_cast<int>(KeyName::kKp0) + 1 + (s - SDL_SCANCODE_KP_1));
    switch (s) {
        case SDL_SCANCODE_KP_0:
            return KeyName::kKp0;
        case SDL_SCANCODE_KP_PERIOD:
            return KeyName::kKpPeriod;
        case SDL_SCANCODE_KP_DIVIDE:
            return KeyName::kKpDivide;
        case SDL_SCANCODE_KP_MULTIPLY:
            return KeyName::kKpMultiply;
        case SDL_SCANCODE_KP_MINUS:
            return KeyName::kKpMinus;
        case SDL_SCANCODE_KP_PLUS:
            return KeyName::kKpPlus;
        case SDL_SCANCODE_KP_ENTER:
            return KeyName::kKpEnter;
        case SDL_SCANCODE_RETURN:
            return KeyName::kEnter;
        case SDL_SCANCODE_TAB:
            return KeyName::kTab;
        case SDL_SCANCODE_BACKSPACE:
            return KeyName::kBackspace;
        case SDL_SCANCODE_ESCAPE:
            return KeyName::kEscape;
        case SDL_SCANCODE_UP:
            return KeyName::kUp;
        case SDL_SCANCODE_DOWN:
            return KeyName::kDown;
        case SDL_SCANCODE_LEFT:
            return KeyName::kLeft;
        case SDL_SCANCODE_RIGHT:
            return KeyName::kRight;
        case SDL_SCANCODE_INSERT:
            return KeyName::kInsert;
        case SDL_SCANCODE_DELETE:
            return KeyName::kDelete;
        case SDL_SCANCODE_HOME:
            return KeyName::kHome;
        case SDL_SCANCODE_END:
            return KeyName::kEnd;
        case SDL_SCANCODE_PAGEUP:
            return KeyName::kPageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return KeyName::kPageDown;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_APPLICATION:
            return KeyName::kNone;
        default:
            return KeyName::kChar;
    }
}

bool PrintableLatin1(unsigned long c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
}

}  // namespace

uint8_t KeyTranslator::Modifiers(uint16_t m) const {
    uint8_t mods = 0;
    if (m & KMOD_SHIFT) mods |= host_mod::kShift;
    if (m & KMOD_CTRL) mods |= host_mod::kCtrl;
    if ((m & KMOD_LALT) || ((m & KMOD_RALT) && !altgr_held_)) mods |= host_mod::kAlt;
    if (m & KMOD_NUM) mods |= host_mod::kNumLock;
    return mods;
}

void KeyTranslator::Flush(InputSink& sink) {
    if (term_pending_) {
        term_pending_ = false;
        sink.TerminalKey(pending_term_);
    }
    if (!pending_scan_) return;
    sink.Key(pending_scan_, true, 0);
    pending_scan_ = 0;
}

// The character a key types with Shift as held and Ctrl and Alt
// ignored: the layout's, from the X event, where it is a Latin one;
// else the US key's, so that Ctrl and Alt combinations of a Cyrillic or
// Greek layout are those of the keys' places.
char32_t KeyTranslator::KeyCharacter(const KeyboardEvent& k) const {
    const bool shift = k.mod & KMOD_SHIFT;
    const unsigned long x = shift && x_key_shifted_ ? x_key_shifted_ : x_key_base_;
    if (PrintableLatin1(x)) return static_cast<char32_t>(x);
    const SDL_Keycode sym = k.sym;
    if (sym >= 0x20 && sym < 0x7F) {
        if (shift && sym >= 'a' && sym <= 'z') return static_cast<char32_t>(sym - 'a' + 'A');
        if (!shift) return static_cast<char32_t>(sym);
    }
    return static_cast<unsigned char>(
        UsCharOfKey(PcScanCode(static_cast<SDL_Scancode>(k.scancode)), shift));
}

KeyTranslator::WindowAction KeyTranslator::KeyDown(const KeyboardEvent& k, InputSink& sink) {
    const auto s = static_cast<SDL_Scancode>(k.scancode);
    // Key events of SDL's own making (on focus) follow no X event.
    const bool level3 = std::exchange(x_key_level3_, false);
    if ((s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER) && (k.mod & KMOD_ALT)) {
        // Alt+Enter is the host's: full screen on or off.
        if (k.repeat) return WindowAction::kNone;
        swallowed_.insert(s);
        return WindowAction::kToggleFullScreen;
    }
    // A layout's AltGr (the right Alt key of most layouts but the US
    // one) only chooses the characters of the keys pressed with it,
    // which come as text: it is no Alt, or a DOS program and a terminal
    // would take AltGr+Q for Alt+Q rather than the "@" it types.
    if (level3) {
        swallowed_.insert(s);
        altgr_held_ = true;
        altgr_scan_ = s;
        return WindowAction::kNone;
    }
    Flush(sink);
    const KeyName name = TerminalKeyName(s);
    if (name != KeyName::kNone) {
        pending_term_ = HostKeyEvent{};
        pending_term_.key = name;
        pending_term_.mods = Modifiers(k.mod);
        if (name == KeyName::kChar) pending_term_.ch = KeyCharacter(k);
        term_pending_ = true;
    }
    x_key_base_ = x_key_shifted_ = 0;
    const uint8_t scan = PcScanCode(s);
    if (!scan) return WindowAction::kNone;
    held_.insert(scan);
    pending_scan_ = scan;
    return WindowAction::kNone;
}

void KeyTranslator::XKey(unsigned long base, unsigned long shifted) {
    x_key_level3_ = base == XK_ISO_Level3_Shift || base == XK_Mode_switch;
    x_key_base_ = base;
    x_key_shifted_ = shifted;
}

void KeyTranslator::KeyUp(const KeyboardEvent& k, InputSink& sink) {
    const auto s = static_cast<SDL_Scancode>(k.scancode);
    x_key_level3_ = false;
    x_key_base_ = x_key_shifted_ = 0;
    if (swallowed_.erase(s)) {
        if (altgr_held_ && s == altgr_scan_) altgr_held_ = false;
        return;
    }
    const uint8_t scan = PcScanCode(s);
    if (!scan) return;
    Flush(sink);
    held_.erase(scan);
    sink.Key(scan, false, 0);
}

void KeyTranslator::Text(const char* text, uint16_t held, InputSink& sink) {
    // The terminal takes the text as it came, with the key it belongs to.
    if (term_pending_) {
        pending_term_.text += text;
        term_pending_ = false;
        sink.TerminalKey(pending_term_);
    } else {
        HostKeyEvent alone;
        alone.mods = Modifiers(held);
        alone.text = text;
        sink.TerminalKey(alone);
    }
    for (char32_t u : DecodeUtf8(text)) {
        const int c = UnicodeToCp437(u);
        // A character outside code page 437 is dropped; its key still
        // goes down, with no character.
        if (c <= 0) continue;
        if (pending_scan_) {
            sink.Key(pending_scan_, true, static_cast<uint8_t>(c));
            pending_scan_ = 0;
        } else {
            // Text with no key of its own (an input method, a compose
            // sequence): a press and release without a scan code.
            sink.Key(0, true, static_cast<uint8_t>(c));
            sink.Key(0, false, 0);
        }
    }
}

void KeyTranslator::FocusLost(InputSink& sink) {
    Flush(sink);
    for (uint8_t scan : held_) sink.Key(scan, false, 0);
    held_.clear();
    altgr_held_ = false;
}

}  // namespace pc
