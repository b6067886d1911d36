// The real-mode address space of the emulated PC: one byte array addressed as
// segment x 16 + offset. It holds the interrupt vector table, the BIOS data
// area, the inter-application communication area, text video memory and the
// ROM areas. The graphics window A000:0000-AFFF:FFFF is not backed by this
// array: reads and writes there go through the VGA adapter (vga.h), as on the
// real bus.
//
// Under the loader the array is shared memory created by the loader and
// inherited as the descriptor in DORVEK_LOWMEM_FD, so the hand-off area, the
// DOS screen and the DOS current directories outlive the menu's exit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// 1 MiB plus the 64 KiB that FFFF:FFFF reaches on a machine whose A20 gate is
// open: every segment:offset pair lands inside the array.
constexpr uint32_t kLowMemorySize = 0x110000;

// A real-mode far pointer as it is stored in memory: offset word, then segment.
struct FarPtr {
    uint16_t ofs = 0;
    uint16_t seg = 0;
    bool IsNull() const { return ofs == 0 && seg == 0; }
    bool operator==(const FarPtr&) const = default;
};

constexpr uint32_t Linear(uint16_t seg, uint16_t ofs) {
    return (static_cast<uint32_t>(seg) << 4) + ofs;
}

// Fixed places in low memory.
constexpr uint16_t kBiosDataSeg = 0x0040;
// 0000:04F0-04FB, in the inter-application area: the hand-off the menu leaves
// for the loader, laid out in formats/handoff.h.
constexpr uint16_t kKbdFlagsOfs = 0x0017;       // 0040:0017 keyboard flags
constexpr uint16_t kVideoModeOfs = 0x0049;      // 0040:0049 current video mode
constexpr uint16_t kColumnsOfs = 0x004A;        // 0040:004A columns (word)
constexpr uint16_t kCursorPosOfs = 0x0050;      // 0040:0050 cursor positions, 8 pages
constexpr uint16_t kCursorTypeOfs = 0x0060;     // 0040:0060 cursor shape (CH start, CL end)
constexpr uint16_t kActivePageOfs = 0x0062;     // 0040:0062 active display page
constexpr uint16_t kCrtcPortOfs = 0x0063;       // 0040:0063 CRT controller base port (word)
constexpr uint16_t kTimerTicksOfs = 0x006C;     // 0040:006C ticks since midnight (dword)
constexpr uint16_t kTimerRolloverOfs = 0x0070;  // 0040:0070 midnight flag
constexpr uint16_t kRowsOfs = 0x0084;           // 0040:0084 rows on screen minus one
constexpr uint16_t kCharHeightOfs = 0x0085;     // 0040:0085 character height (word)
constexpr uint16_t kVideoFlagsOfs = 0x0089;     // 0040:0089 VGA video flags

// State of the DOS personality kept in low memory so that it outlives one
// program: current drive and each drive's current directory (dos.h).
constexpr uint16_t kDosStateSeg = 0x9E00;
// The names that lead back (dos.h), so that the menu and the loader resolve
// a DOS path to the same host file: 64 KiB.
constexpr uint16_t kDosNamesSeg = 0x8000;
constexpr std::size_t kDosNamesBytes = 0x10000;
// State of the script runner, so that a script goes on across restarts of the
// menu under the loader (script.h).
constexpr uint16_t kScriptStateSeg = 0x9F00;
// The menu's own data that the BIOS or the loader must be able to reach
// through a far pointer (the command buffer of a launch, tables handed to
// BIOS calls). 64 KiB, laid out by the program.
constexpr uint16_t kProgramDataSeg = 0x7000;
constexpr uint16_t kCommandBufferOfs = 0x0000;  // 256 bytes: the command buffer of a launch
constexpr uint16_t kPaletteTableOfs = 0x0100;   // 48 bytes: the table of int 10h function 1012h
constexpr uint16_t kPointerMaskOfs = 0x0200;  // 64 bytes: the mask table of int 33h function 0009h
// The video BIOS ROM: the 8 x 16 ROM font lies here (int 10h function 1130h).
constexpr uint16_t kVideoRomSeg = 0xC000;

// Attach low memory: a shared mapping of the descriptor named by
// DORVEK_LOWMEM_FD when it is set, otherwise private memory. Idempotent.
void AttachLowMemory();
// Attach to an explicit descriptor (the loader's own mapping), or -1 for private memory.
void AttachLowMemoryFd(int fd);

// The base of the array. Callers that write video memory through this
// pointer must call NoteVideoChange() themselves; prefer the functions below.
uint8_t* LowMemory();
inline uint8_t* LowPtr(uint16_t seg, uint16_t ofs) {
    return LowMemory() + Linear(seg, ofs);
}

// Byte and word access as the program sees the bus. A000:xxxx goes to the
// VGA adapter (a read loads its latches); B000:0000-B000:FFFF and
// B800:0000-B800:7FFF are text memory; reads of the timer tick count let the
// timer catch up with the host clock first.
uint8_t MemB(uint16_t seg, uint16_t ofs);
void SetMemB(uint16_t seg, uint16_t ofs, uint8_t v);
uint16_t MemW(uint16_t seg, uint16_t ofs);
void SetMemW(uint16_t seg, uint16_t ofs, uint16_t v);
uint32_t MemL(uint16_t seg, uint16_t ofs);
void SetMemL(uint16_t seg, uint16_t ofs, uint32_t v);

// Block moves between host memory and low memory (not the graphics window).
void CopyToLow(uint16_t seg, uint16_t ofs, const void* src, std::size_t n);
void CopyFromLow(void* dst, uint16_t seg, uint16_t ofs, std::size_t n);

// REP MOVSB of `count` bytes from A000:source to A000:destination through the
// VGA adapter (each byte read, then written under the current write mode).
void MoveVideoBytes(uint16_t source, uint16_t destination, uint16_t count);

FarPtr ReadFarPtr(uint16_t seg, uint16_t ofs);
void WriteFarPtr(uint16_t seg, uint16_t ofs, FarPtr p);

}  // namespace pc
