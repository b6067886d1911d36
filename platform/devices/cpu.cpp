/*
 * Stands in for the processor's far calls, interrupts and port instructions. Functions are
 * registered under invented segment:offset addresses, which can be stored in the interrupt table
 * in low memory; Intr reads the vector from there at each call and CallFar maps it back to the
 * function, so a changed vector takes effect at the next interrupt. Port accesses are routed to
 * the devices by number.
 */
#include "platform/devices/cpu.h"

#include <map>
#include <utility>

#include "platform/devices/devices.h"
#include "platform/devices/vga.h"

namespace pc {

namespace {
struct ProcTable {
    std::map<std::pair<uint16_t, uint16_t>, FarProc> by_address;
    std::map<FarProc, FarPtr> by_proc;
    std::map<uint16_t, uint16_t> next_offset;
};
ProcTable& Procs() {
    static ProcTable t;
    return t;
}
bool g_interrupts = true;
}  // namespace

FarPtr RegisterFarProc(FarProc proc, uint16_t seg) {
    auto& t = Procs();
    // A function keeps its first address: registering it again returns that one, even when another
    // segment is asked for.
    if (auto it = t.by_proc.find(proc); it != t.by_proc.end()) return it->second;
    uint16_t& next = t.next_offset[seg];
    // Offset 0 stays free so that no registered address is the null pointer.
    next = static_cast<uint16_t>(next + 0x10);
    FarPtr addr{next, seg};
    t.by_address[{addr.seg, addr.ofs}] = proc;
    t.by_proc[proc] = addr;
    return addr;
}

void CallFar(FarPtr addr, Registers& regs) {
    auto& t = Procs();
    auto it = t.by_address.find({addr.seg, addr.ofs});
    // An address nobody registered does nothing and leaves regs as they were.
    if (it != t.by_address.end()) it->second(regs);
}

FarPtr GetIntVector(uint8_t n) {
    // A vector takes four bytes, so that of interrupt 21h lies at 0000:0084.
    return ReadFarPtr(0, static_cast<uint16_t>(n * 4));
}
void SetIntVector(uint8_t n, FarPtr handler) {
    WriteFarPtr(0, static_cast<uint16_t>(n * 4), handler);
}

void Intr(uint8_t n, Registers& regs) {
    FarPtr v = GetIntVector(n);
    if (!v.IsNull()) CallFar(v, regs);
}

void DisableInterrupts() {
    g_interrupts = false;
}
void EnableInterrupts() {
    g_interrupts = true;
}
bool InterruptsEnabled() {
    return g_interrupts;
}

uint8_t PortIn(uint16_t port) {
    if (port >= 0x3B0 && port <= 0x3DF) return BusAdapter().PortRead(port);
    if (port >= 0x40 && port <= 0x43) return PitPortRead(port);
    if (port == 0x61) return SpeakerGateRead();
    if (port == 0x60) return KeyboardDataPort();
    return 0xFF;
}

void PortOut(uint16_t port, uint8_t value) {
    if (port >= 0x3B0 && port <= 0x3DF) {
        BusAdapter().PortWrite(port, value);
    } else if (port >= 0x40 && port <= 0x43) {
        PitPortWrite(port, value);
    } else if (port == 0x61) {
        SpeakerGateWrite(value);
    }
}

// The low byte goes first, which index and data register pairs rely on: 0F02h to port 3C4h selects
// index 02h, then writes 0Fh to 3C5h.
void PortOutW(uint16_t port, uint16_t value) {
    PortOut(port, static_cast<uint8_t>(value));
    PortOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace pc
