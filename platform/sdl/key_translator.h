// The window's keyboard: SDL's key and text events and the modifiers held,
// turned into what the machine gets (PC scan codes, with the character the
// text input gave for a press) and what a terminal gets (HostKeyEvent), both
// through an InputSink (window.h). It is fed plain events, so it runs without
// a display; sdl_window.cpp reads SDL's and X's events and hands them on.
//
// A press waits for the text input that SDL sends right after it, so that the
// press carries its character; Flush hands on a press that got none. Alt+Enter
// is the window's (full screen), and a layout's AltGr only chooses the
// characters of the keys pressed with it: neither reaches the machine or the
// terminal, nor does its release.
#pragma once

#include <cstdint>
#include <set>

#include "platform/host/window.h"

namespace pc {

// An SDL keyboard event as far as the translation reads it: the values of
// its SDL_Scancode, SDL_Keycode and SDL_Keymod, and whether it is a repeat.
struct KeyboardEvent {
    int scancode = 0;
    int32_t sym = 0;
    uint16_t mod = 0;
    bool repeat = false;
};

class KeyTranslator {
  public:
    // What a key press asks of the window itself.
    enum class WindowAction { kNone, kToggleFullScreen };

    // The X key event behind the next key event: its keysyms without and
    // with Shift (XLookupKeysym's index 0 and 1). It tells a layout's AltGr
    // (the level-three shift or the mode switch) from Alt, which SDL does
    // not, and which Latin character the layout's key types.
    void XKey(unsigned long base, unsigned long shifted);
    WindowAction KeyDown(const KeyboardEvent& k, InputSink& sink);
    void KeyUp(const KeyboardEvent& k, InputSink& sink);
    // SDL's text input (UTF-8); `held` is the SDL_Keymod state now.
    void Text(const char* text, uint16_t held, InputSink& sink);
    // Hands on a press that still waits for its text.
    void Flush(InputSink& sink);
    // The window lost the keyboard. Keys held would stay down for ever (a
    // stuck Shift shows the lower menu half): they go up. AltGr's release
    // goes elsewhere now.
    void FocusLost(InputSink& sink);
    // SDL_Keymod bits as host_mod bits, in a terminal's sense: a layout's
    // AltGr, held, is no Alt.
    uint8_t Modifiers(uint16_t mod) const;

  private:
    char32_t KeyCharacter(const KeyboardEvent& k) const;

    uint8_t pending_scan_ = 0;
    std::set<uint8_t> held_;
    // Keys down that the PC was not told of (Alt+Enter's Enter, AltGr),
    // whose release it is not told of either.
    std::set<int> swallowed_;
    bool x_key_level3_ = false;
    // The X key event's keysyms without and with Shift, for the terminal.
    unsigned long x_key_base_ = 0, x_key_shifted_ = 0;
    bool altgr_held_ = false;
    int altgr_scan_ = 0;
    HostKeyEvent pending_term_;
    bool term_pending_ = false;
};

}  // namespace pc
