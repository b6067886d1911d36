// Internal wiring of the emulated PC: what each device offers the machine.
// Nothing outside platform/ includes this header.
#pragma once

#include <cstdint>

#include "platform/devices/cpu.h"
#include "platform/devices/vga.h"

namespace pc {

// The adapter, looked up once for the hot paths of the bus and the ports:
// every byte the drawing code moves and every register it sets comes through
// them, and a call to Vga() each time would cost more than the work.
inline VgaAdapter& BusAdapter() {
    static VgaAdapter* const vga = &Vga();
    return *vga;
}

// BIOS services (vector handlers installed at boot).
void InstallVideoBios();     // int 10h, the ROM font at C000h, BIOS data area video bytes
void InstallKeyboardBios();  // int 09h (hardware), int 16h
void InstallMouseDriver();   // int 33h, unless DORVEK_MOUSE=none
void InstallTimer();         // int 08h (hardware), int 1Ah
void InstallDiskBios();      // int 13h
void InstallDosServices();   // int 21h functions 25h and 35h

// Timer: brings the tick count and the PIT up to the host clock, running int
// 08h once per elapsed tick. Called from polls and from reads of 0040:006C.
void TimerCatchUp();
// A read of the tick count (0040:006C or int 1Ah): catches up and notes that
// the program watches the count.
void TickCountRead();
// Milliseconds until the next tick when the program needs it: int 08h or 1Ch
// is hooked, or the count was read within the last two ticks; -1 when no
// tick is needed, so an idle poll may sleep until input comes.
int TimerWakeMs();
uint8_t PitPortRead(uint16_t port);
void PitPortWrite(uint16_t port, uint8_t value);
uint8_t SpeakerGateRead();         // port 61h
void SpeakerGateWrite(uint8_t v);  // port 61h

// Keyboard controller: port 60h holds the last scan code delivered.
uint8_t KeyboardDataPort();
// Delivers pending host key events as int 09h, one per event.
void KeyboardDeliver();

// Mouse driver: runs the user event handler for pending button changes.
void MouseDeliver();

// The 60 Hz frame clock: the retrace bit of input status 1 and the blink phases.
void FrameClockUpdate();

}  // namespace pc
