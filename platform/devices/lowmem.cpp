/*
 * Backs the emulated address space with one array, either a shared mapping or private zeroed
 * memory, and routes accesses to it. The base pointer is set by the attach functions or, failing
 * that, by the first access. Word, long and far pointer accesses are built from the byte
 * accessors, which alone divert the graphics window to the adapter. Block copies go straight to
 * the array.
 */
#include "platform/devices/lowmem.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/descriptor_number.h"
#include "platform/devices/devices.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"

namespace pc {

namespace {
uint8_t* g_low = nullptr;
uint8_t* g_private = nullptr;

bool IsTextMemory(uint32_t lin) {
    return lin >= 0xB0000 && lin < 0xC0000;
}
bool IsGraphicsWindow(uint32_t lin) {
    return lin >= 0xA0000 && lin < 0xB0000;
}
// Covers 0x46C to 0x470 inclusive: the four count bytes and the midnight flag after them.
bool IsTickCount(uint32_t lin) {
    return lin >= Linear(kBiosDataSeg, kTimerTicksOfs) &&
           lin <= Linear(kBiosDataSeg, kTimerRolloverOfs);
}
}  // namespace

void AttachLowMemoryFd(int fd) {
    // Only a shared mapping is unmapped; the private buffer is kept for reuse. Pointers taken from
    // LowMemory() before a switch of mapping become invalid here.
    if (g_low && g_low != g_private) munmap(g_low, kLowMemorySize);
    g_low = nullptr;
    if (fd >= 0) {
        // Only a memory file of the full size can be mapped safely: past the
        // end of a shorter one every access would end the program by SIGBUS.
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<uint64_t>(st.st_size) != kLowMemorySize) {
            std::fprintf(
                stderr,
                "dorvek: DORVEK_LOWMEM_FD: descriptor %d is not a memory file of %u bytes\n", fd,
                static_cast<unsigned>(kLowMemorySize));
            std::exit(1);
        }
        void* p = mmap(nullptr, kLowMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, "dorvek: cannot map the low memory descriptor %d\n", fd);
            std::exit(1);
        }
        g_low = static_cast<uint8_t*>(p);
        return;
    }
    // The buffer is allocated once but cleared on every call, so attaching with -1 again starts
    // from zeroed memory.
    if (!g_private) g_private = static_cast<uint8_t*>(std::calloc(kLowMemorySize, 1));
    std::memset(g_private, 0, kLowMemorySize);
    g_low = g_private;
}

// An empty variable counts as unset. After an explicit AttachLowMemoryFd this does nothing.
void AttachLowMemory() {
    if (g_low) return;
    const char* fd = std::getenv("DORVEK_LOWMEM_FD");
    if (!fd || !*fd) {
        AttachLowMemoryFd(-1);
        return;
    }
    int n = -1;
    if (!ParseDescriptorNumber(fd, n)) {
        std::fprintf(stderr, "dorvek: DORVEK_LOWMEM_FD=%s is not a descriptor number\n", fd);
        std::exit(1);
    }
    AttachLowMemoryFd(n);
}

uint8_t* LowMemory() {
    if (!g_low) AttachLowMemory();
    return g_low;
}

uint8_t MemB(uint16_t seg, uint16_t ofs) {
    uint32_t lin = Linear(seg, ofs);
    if (IsGraphicsWindow(lin)) return BusAdapter().ReadMemory(static_cast<uint16_t>(lin - 0xA0000));
    // Must precede the array read, so that the byte returned reflects the timer's catching up.
    if (IsTickCount(lin)) TickCountRead();
    return LowMemory()[lin];
}

void SetMemB(uint16_t seg, uint16_t ofs, uint8_t v) {
    uint32_t lin = Linear(seg, ofs);
    if (IsGraphicsWindow(lin)) {
        BusAdapter().WriteMemory(static_cast<uint16_t>(lin - 0xA0000), v);
        return;
    }
    uint8_t* p = LowMemory() + lin;
    // Rewriting an equal byte leaves VideoVersion() alone, so a program redrawing identical text
    // can still count as idle in MachinePoll.
    if (IsTextMemory(lin) && *p != v) NoteTextMemoryChange();
    *p = v;
}

uint16_t MemW(uint16_t seg, uint16_t ofs) {
    // The offset wraps within the segment: at offset 0xFFFF the high byte comes from offset 0.
    return static_cast<uint16_t>(MemB(seg, ofs) | MemB(seg, static_cast<uint16_t>(ofs + 1)) << 8);
}
void SetMemW(uint16_t seg, uint16_t ofs, uint16_t v) {
    SetMemB(seg, ofs, static_cast<uint8_t>(v));
    SetMemB(seg, static_cast<uint16_t>(ofs + 1), static_cast<uint8_t>(v >> 8));
}
uint32_t MemL(uint16_t seg, uint16_t ofs) {
    return MemW(seg, ofs) | static_cast<uint32_t>(MemW(seg, static_cast<uint16_t>(ofs + 2))) << 16;
}
void SetMemL(uint16_t seg, uint16_t ofs, uint32_t v) {
    SetMemW(seg, ofs, static_cast<uint16_t>(v));
    SetMemW(seg, static_cast<uint16_t>(ofs + 2), static_cast<uint16_t>(v >> 16));
}

void CopyToLow(uint16_t seg, uint16_t ofs, const void* src, std::size_t n) {
    uint32_t lin = Linear(seg, ofs);
    // Linear() reaches at most 0x10FFEF, so at least 17 bytes remain and the subtraction cannot go
    // below zero. Unlike MemW, a block runs on past the segment's end.
    if (lin + n > kLowMemorySize) n = kLowMemorySize - lin;
    uint8_t* p = LowMemory() + lin;
    if (lin < 0xC0000 && lin + n > 0xB0000 && std::memcmp(p, src, n) != 0) NoteTextMemoryChange();
    std::memmove(p, src, n);
}

void CopyFromLow(void* dst, uint16_t seg, uint16_t ofs, std::size_t n) {
    uint32_t lin = Linear(seg, ofs);
    // A clipped copy leaves the tail of dst untouched. Tick count bytes read this way do not bring
    // the timer up to date.
    if (lin + n > kLowMemorySize) n = kLowMemorySize - lin;
    std::memmove(dst, LowMemory() + lin, n);
}

void MoveVideoBytes(uint16_t source, uint16_t destination, uint16_t count) {
    Vga().StringMove(source, destination, count);
}

FarPtr ReadFarPtr(uint16_t seg, uint16_t ofs) {
    return FarPtr{MemW(seg, ofs), MemW(seg, static_cast<uint16_t>(ofs + 2))};
}
void WriteFarPtr(uint16_t seg, uint16_t ofs, FarPtr p) {
    // Little-endian, offset first: 1234:5678 is stored as bytes 78 56 34 12.
    SetMemW(seg, ofs, p.ofs);
    SetMemW(seg, static_cast<uint16_t>(ofs + 2), p.seg);
}

}  // namespace pc
