// What a host (the SDL window, the script runner, a test) hands to the
// emulated devices. Events queue up and reach the program as interrupts at
// its next poll (machine.h).
#pragma once

#include <cstdint>

namespace pc {

// A physical key by its PC scan code (set 1; for the grey cursor and editing
// keys the same code as their keypad twins, 47h Home ... 53h Del), pressed or
// released. `character` is the code page 437 character the host's text input
// gave for the press (0 when the key has none); the keyboard BIOS turns scan
// code, character and the shift state into the BIOS key code (Alt and Ctrl
// combinations, F-keys and cursor keys give character 0 or a control code).
void HostKey(uint8_t scan, bool pressed, uint8_t character = 0);

// The mouse at driver coordinates (pixels of the virtual screen in graphics
// mode: the display position plus the display start line). The driver keeps
// the position inside its limits.
void HostMouseAt(int x, int y);
// Button 0 left, 1 right.
void HostMouseButton(int button, bool down);

// The first video memory line the display shows in graphics mode (the CRTC
// start address divided by the bytes per line); 0 in text mode.
int DisplayStartLine();

// True when nothing is queued for the devices.
bool HostInputIdle();

}  // namespace pc
