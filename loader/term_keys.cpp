#include "loader/term_keys.h"

#include <vterm.h>

#include "platform/base/cp437.h"
#include "platform/base/us_keyboard.h"

namespace loader {

namespace {

using pc::AppendUtf8;
using pc::KeyName;
namespace mod = pc::host_mod;

// What Xlib makes of a character typed with Ctrl (and so what xterm sends):
// the letters and @ [ \ ] ^ _ and Space their control codes, and on the digit
// row 2 00h, 3 to 7 1Bh to 1Fh, 8 7Fh; / is 1Fh. Any other character stays
// as it is.
char32_t ControlCharacter(char32_t c) {
    if ((c >= '@' && c < 0x7F) || c == ' ') return c & 0x1F;
    if (c == '2') return 0;
    if (c >= '3' && c <= '7') return c - '3' + 0x1B;
    if (c == '8') return 0x7F;
    if (c == '/') return 0x1F;
    return c;
}

KeyBytes Libvterm(int key, int mods) {
    KeyBytes k;
    k.vterm_key = key;
    k.vterm_mods = mods;
    return k;
}

// The keypad's keys without NumLock are the cursor and editing keys; 5 is
// xterm's KP_Begin.
KeyBytes KeypadWithoutNumLock(KeyName key, int mods) {
    static constexpr int kKeys[10] = {
        VTERM_KEY_INS,  VTERM_KEY_END,   VTERM_KEY_DOWN, VTERM_KEY_PAGEDOWN, VTERM_KEY_LEFT,
        VTERM_KEY_NONE, VTERM_KEY_RIGHT, VTERM_KEY_HOME, VTERM_KEY_UP,       VTERM_KEY_PAGEUP,
    };
    if (key == KeyName::kKpPeriod) return Libvterm(VTERM_KEY_DEL, mods);
    const int n = static_cast<int>(key) - static_cast<int>(KeyName::kKp0);
    if (n != 5) return Libvterm(kKeys[n], mods);
    KeyBytes k;
    k.bytes = mods ? "\x1b[1;" + std::to_string(mods + 1) + "E" : "\x1b[E";
    return k;
}

}  // namespace

KeyBytes EncodeKey(const pc::HostKeyEvent& k) {
    const bool shift = k.mods & mod::kShift;
    const bool ctrl = k.mods & mod::kCtrl;
    const bool alt = k.mods & mod::kAlt;
    const int mods = k.mods & (mod::kShift | mod::kAlt | mod::kCtrl);
    KeyBytes out;
    // Alt is sent as an ESC before what the key sends without it.
    if (alt && k.key != KeyName::kNone) out.bytes = "\x1b";
    switch (k.key) {
        case KeyName::kNone:
            out.bytes = k.text;
            return out;
        case KeyName::kChar:
            if (ctrl) {
                AppendUtf8(out.bytes, ControlCharacter(k.ch));
            } else if (!k.text.empty()) {
                out.bytes += k.text;
            } else if (alt) {
                AppendUtf8(out.bytes, k.ch);
            }
            // Else the key typed nothing (a dead key, a key an input method
            // is composing with): its text, if any, comes by itself.
            return out;
        case KeyName::kEnter:
            // libvterm sends CR, or CR LF in newline mode (LNM, CSI 20 h),
            // as xterm does; with Ctrl or Shift xterm sends CR all the same.
            if (!ctrl && !shift) return Libvterm(VTERM_KEY_ENTER, mods & mod::kAlt);
            out.bytes += '\r';
            return out;
        case KeyName::kTab:
            out.bytes += shift ? "\x1b[Z" : "\t";
            return out;
        case KeyName::kBackspace:
            out.bytes += ctrl ? '\x08' : '\x7f';
            return out;
        case KeyName::kEscape:
            out.bytes += '\x1b';
            return out;
        case KeyName::kUp:
            return Libvterm(VTERM_KEY_UP, mods);
        case KeyName::kDown:
            return Libvterm(VTERM_KEY_DOWN, mods);
        case KeyName::kLeft:
            return Libvterm(VTERM_KEY_LEFT, mods);
        case KeyName::kRight:
            return Libvterm(VTERM_KEY_RIGHT, mods);
        case KeyName::kInsert:
            return Libvterm(VTERM_KEY_INS, mods);
        case KeyName::kDelete:
            return Libvterm(VTERM_KEY_DEL, mods);
        case KeyName::kHome:
            return Libvterm(VTERM_KEY_HOME, mods);
        case KeyName::kEnd:
            return Libvterm(VTERM_KEY_END, mods);
        case KeyName::kPageUp:
            return Libvterm(VTERM_KEY_PAGEUP, mods);
        case KeyName::kPageDown:
            return Libvterm(VTERM_KEY_PAGEDOWN, mods);
        case KeyName::kKpDivide:
        case KeyName::kKpMultiply:
        case KeyName::kKpMinus:
        case KeyName::kKpPlus:
        case KeyName::kKpEnter: {
            static constexpr int kKeys[] = {VTERM_KEY_KP_DIVIDE, VTERM_KEY_KP_MULT,
                                            VTERM_KEY_KP_MINUS, VTERM_KEY_KP_PLUS,
                                            VTERM_KEY_KP_ENTER};
            // The operators type themselves, with Ctrl and Shift as without;
            // libvterm sends them in the keypad's application mode too.
            const int n = static_cast<int>(k.key) - static_cast<int>(KeyName::kKpDivide);
            return Libvterm(kKeys[n], mods & mod::kAlt);
        }
        default:
            break;
    }
    if (k.key >= KeyName::kF1 && k.key <= KeyName::kF12) {
        const int n = static_cast<int>(k.key) - static_cast<int>(KeyName::kF1) + 1;
        return Libvterm(VTERM_KEY_FUNCTION(n), mods);
    }
    // The keypad's digits and its decimal point.
    if (!(k.mods & mod::kNumLock)) return KeypadWithoutNumLock(k.key, mods);
    if (k.key == KeyName::kKpPeriod) {
        out.bytes += k.text.empty() ? "." : k.text;
    } else {
        out.bytes +=
            static_cast<char>('0' + static_cast<int>(k.key) - static_cast<int>(KeyName::kKp0));
    }
    return out;
}

pc::HostKeyEvent HostKeyOfPcKey(uint8_t scan, uint8_t character, uint8_t mods) {
    namespace s = pc::scan;
    pc::HostKeyEvent k;
    k.mods = mods;
    switch (scan) {
        case s::kEnter:
            k.key = KeyName::kEnter;
            return k;
        case s::kTab:
            k.key = KeyName::kTab;
            return k;
        case s::kBackspace:
            k.key = KeyName::kBackspace;
            return k;
        case s::kEsc:
            k.key = KeyName::kEscape;
            return k;
        case s::kUp:
            k.key = KeyName::kUp;
            return k;
        case s::kDown:
            k.key = KeyName::kDown;
            return k;
        case s::kLeft:
            k.key = KeyName::kLeft;
            return k;
        case s::kRight:
            k.key = KeyName::kRight;
            return k;
        case s::kIns:
            k.key = KeyName::kInsert;
            return k;
        case s::kDel:
            k.key = KeyName::kDelete;
            return k;
        case s::kHome:
            k.key = KeyName::kHome;
            return k;
        case s::kEnd:
            k.key = KeyName::kEnd;
            return k;
        case s::kPgUp:
            k.key = KeyName::kPageUp;
            return k;
        case s::kPgDn:
            k.key = KeyName::kPageDown;
            return k;
        case 0x57:  // F11
        case 0x58:  // F12
            k.key = static_cast<KeyName>(static_cast<int>(KeyName::kF1) + 10 + (scan - 0x57));
            return k;
        default:
            break;
    }
    if (scan >= s::kF1 && scan <= s::kF10) {
        k.key = static_cast<KeyName>(static_cast<int>(KeyName::kF1) + scan - s::kF1);
        return k;
    }
    if (character >= 0x20 && character != 0x7F) {
        // The character already carries Shift.
        k.key = scan ? KeyName::kChar : KeyName::kNone;
        k.ch = pc::kCp437ToUnicode[character];
        AppendUtf8(k.text, k.ch);
        return k;
    }
    // With Ctrl or Alt held the host gives no character: the key's own.
    const char c = pc::UsCharOfKey(scan, mods & pc::host_mod::kShift);
    if (c != 0) {
        k.key = KeyName::kChar;
        k.ch = static_cast<unsigned char>(c);
    }
    return k;
}

}  // namespace loader
