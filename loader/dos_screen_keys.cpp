// The keys, the mouse and pastes as the terminal sends them to the program.
#include <vterm.h>

#include "loader/dos_screen.h"
#include "loader/term_keys.h"
#include "platform/base/us_keyboard.h"

namespace loader {

namespace mod = pc::host_mod;

void DosScreen::ReleaseModifiers() {
    shift_ = ctrl_ = alt_ = lshift_ = rshift_ = false;
}

void DosScreen::SetModifiers(uint8_t mods) {
    shift_ = lshift_ = (mods & mod::kShift) != 0;
    rshift_ = false;
    ctrl_ = (mods & mod::kCtrl) != 0;
    alt_ = (mods & mod::kAlt) != 0;
}

uint8_t DosScreen::Modifiers() const {
    return static_cast<uint8_t>((shift_ ? mod::kShift : 0) | (ctrl_ ? mod::kCtrl : 0) |
                                (alt_ ? mod::kAlt : 0));
}

bool DosScreen::TrackPcKey(uint8_t scan, bool pressed, uint8_t character, pc::HostKeyEvent& key) {
    namespace s = pc::scan;
    switch (scan) {
        case s::kLeftShift:
            lshift_ = pressed;
            shift_ = lshift_ || rshift_;
            return false;
        case s::kRightShift:
            rshift_ = pressed;
            shift_ = lshift_ || rshift_;
            return false;
        case s::kCtrl:
            ctrl_ = pressed;
            return false;
        case s::kAlt:
            alt_ = pressed;
            return false;
        default:
            break;
    }
    if (!pressed) return false;
    key = HostKeyOfPcKey(scan, character, Modifiers());
    return true;
}

void DosScreen::Key(uint8_t scan, bool pressed, uint8_t character) {
    pc::HostKeyEvent key;
    if (TrackPcKey(scan, pressed, character, key)) HostKey(key);
}

void DosScreen::HostKey(const pc::HostKeyEvent& key) {
    const KeyBytes k = EncodeKey(key);
    if (k.vterm_key != 0) {
        const std::size_t before = output_.size();
        vterm_keyboard_key(vt_, static_cast<VTermKey>(k.vterm_key),
                           static_cast<VTermModifier>(k.vterm_mods));
        // Outside the keypad's application mode libvterm sends the keypad's
        // Enter as a line feed; xterm sends the carriage return of Enter.
        if (k.vterm_key == VTERM_KEY_KP_ENTER && output_.size() > before && output_.back() == '\n')
            output_.back() = '\r';
    } else {
        output_ += k.bytes;
    }
}

// libvterm reports the buttons even to a program that asked for no reports:
// only one that asked gets them.
void DosScreen::MouseMove(int row, int col, int mods) {
    if (mouse_mode_ == 0) return;
    vterm_mouse_move(vt_, row, col, static_cast<VTermModifier>(mods & VTERM_ALL_MODS_MASK));
}

void DosScreen::MouseButton(int button, bool pressed, int mods) {
    if (mouse_mode_ == 0) return;
    vterm_mouse_button(vt_, button, pressed,
                       static_cast<VTermModifier>(mods & VTERM_ALL_MODS_MASK));
}

void DosScreen::Paste(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\x1b' || c == '\0') continue;
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        text += c == '\n' ? '\r' : c;
    }
    if (text.empty()) return;
    // libvterm brackets only when the program asked for it.
    vterm_keyboard_start_paste(vt_);
    output_ += text;
    vterm_keyboard_end_paste(vt_);
}

}  // namespace loader
