// Registers, software interrupts and far procedures of the emulated PC.
//
// A BIOS or DOS service is called as on the real machine: fill a Registers
// record, call Intr(n, regs), read the results from the record. Intr goes
// through the interrupt vector table at 0000:0000, so a vector the program
// has hooked is honoured.
//
// Code is not machine code here: a "far procedure" is a host function that
// has been given an address (a FarPtr) by RegisterFarProc. Vectors and driver
// call-backs hold such addresses; CallFar runs the function behind one. The
// BIOS's own handlers are registered the same way at boot, in segment F000h.
#pragma once

#include <cstdint>

#include "platform/devices/lowmem.h"

namespace pc {

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    bool carry = false;  // CF as the service returns it
    bool zero = false;   // ZF as the service returns it

    uint8_t al() const { return ax & 0xFF; }
    uint8_t ah() const { return ax >> 8; }
    uint8_t bl() const { return bx & 0xFF; }
    uint8_t bh() const { return bx >> 8; }
    uint8_t cl() const { return cx & 0xFF; }
    uint8_t ch() const { return cx >> 8; }
    uint8_t dl() const { return dx & 0xFF; }
    uint8_t dh() const { return dx >> 8; }
    void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
    void set_ah(uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
    void set_bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
    void set_bh(uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
    void set_cl(uint8_t v) { cx = (cx & 0xFF00) | v; }
    void set_ch(uint8_t v) { cx = (cx & 0x00FF) | (v << 8); }
    void set_dl(uint8_t v) { dx = (dx & 0xFF00) | v; }
    void set_dh(uint8_t v) { dx = (dx & 0x00FF) | (v << 8); }
};

using FarProc = void (*)(Registers&);

// Gives a host function a far address in the given segment. Registering the
// same function twice returns the same address.
FarPtr RegisterFarProc(FarProc proc, uint16_t seg = 0x1000);
// Runs the procedure at an address; an address nobody registered does nothing
// (as an IRET stub would).
void CallFar(FarPtr addr, Registers& regs);

// int n: through the vector table.
void Intr(uint8_t n, Registers& regs);

// Raw vector table access (4 bytes per vector at 0000:4n). DOS functions 25h
// and 35h are the program's way to these (dos.h).
FarPtr GetIntVector(uint8_t n);
void SetIntVector(uint8_t n, FarPtr handler);

// CLI and STI. Interrupts are only ever delivered inside the program's calls
// into the platform (polls); while disabled they wait until STI.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

// I/O ports: the VGA registers (3C0h-3DAh), the timer (40h-43h), the speaker
// gate (61h) and the keyboard data port (60h).
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
// OUT DX, AX: low byte to port, high byte to port + 1 (index/data pairs).
void PortOutW(uint16_t port, uint16_t value);

}  // namespace pc
