// What the terminal sends for a key of the host (pc::HostKeyEvent), as xterm
// sends it: text as UTF-8, Alt as an ESC before the key, Ctrl with a
// character as the control character X makes of it (Ctrl+/ 1Fh, Ctrl+Space
// and Ctrl+@ 00h, Ctrl+6 1Eh), Ctrl+Backspace 08h, the keypad's digits while
// NumLock is on and its cursor keys while it is off. Keys whose bytes depend
// on the modes a program set (the cursor keys, the function keys, the
// keypad's application mode) are left to libvterm, which tracks them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/window.h"

namespace loader {

struct KeyBytes {
    std::string bytes;  // sent as they are when vterm_key is 0
    int vterm_key = 0;  // else the VTermKey libvterm encodes, with vterm_mods
    int vterm_mods = 0;
};

KeyBytes EncodeKey(const pc::HostKeyEvent& key);

// The host key of a PC key event: the script's and the menu's keys come as
// set 1 scan codes with the code page 437 character and the shift state the
// terminal keeps from them (host_mod bits).
pc::HostKeyEvent HostKeyOfPcKey(uint8_t scan, uint8_t character, uint8_t mods);

}  // namespace loader
