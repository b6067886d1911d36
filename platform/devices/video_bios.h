// The video BIOS (int 10h), beyond what devices.h wires up: which adapter
// the BIOS claims to be. Its frame clock is frame_clock.h.
//
// int 10h functions: 00h set mode (03h colour text 80 x 25, 07h monochrome
// text, 12h 640 x 480 x 16; AL bit 7 keeps video memory), 01h cursor shape,
// 02h/03h cursor position, 06h/07h scroll a text window, 0Fh current mode,
// 10h palette (00h one register, 01h overscan, 02h all registers, 03h blink or
// intensity, 07h/08h read back, 10h/12h set DAC registers, 15h/17h read them),
// 11h subfunction 30h font information, 12h subfunction 10h EGA information,
// 1Ah subfunction 00h display combination. Unknown functions change nothing.
#pragma once

#include <cstdint>

namespace pc {

// DORVEK_ADAPTER: how the BIOS answers the adapter questions (12h/10h and
// 1A00h) and which text mode the machine boots in. The emulated hardware is a
// VGA in every case.
enum class AdapterKind { kVga, kMcga, kEga, kEga64, kCga, kMono };

// The adapter named by DORVEK_ADAPTER (vga when unset). An unknown name gives
// a message on standard error and vga.
AdapterKind AdapterFromEnvironment();
// The adapter the BIOS installed at the last boot answers as.
AdapterKind CurrentAdapter();

// The adapter set to show the DOS text screen that low memory holds (the
// loader's display while a program runs): mode 03h's registers, the cursor
// shape and position of the BIOS data area, the frame clock's phases of now.
// Text memory and the BIOS data area stay as they are.
void ShowDosTextScreen();

}  // namespace pc
