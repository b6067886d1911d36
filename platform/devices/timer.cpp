// The programmable interval timer (ports 40h-43h), the speaker gate (port
// 61h), the BIOS timer interrupt 08h with the tick count at 0040:006C, and
// the time-of-day service int 1Ah.
#include "platform/devices/timer.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/devices/devices.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"

namespace pc {

namespace {
constexpr uint64_t kMsPerDay = 86400000;
// The timer's input clock: 1.193182 MHz, the same on every PC.
constexpr double kPitHz = 1193182.0;

// The tick count follows the host clock from a base: the moment of the
// (skippable) host clock at which the count was last set.
uint64_t g_base_ms = 0;
uint64_t g_skipped_ms = 0;
uint64_t g_ticks_done = 0;  // ticks since the base that have had their interrupt (or were skipped)
bool g_in_catch_up = false;
// The BIOS's own handlers of 08h and 1Ch, to tell a program's hook from them.
FarPtr g_bios_int08;
FarPtr g_bios_int1c;
// When the program last read the tick count (HostMillis), or never.
bool g_count_read = false;
uint64_t g_count_read_at = 0;

uint64_t TimerNowMs() {
    return HostMillis() + g_skipped_ms;
}

// One counter of the 8254. Only what the program and its BIOS need: the
// access mode of the last control word, the reload value, the byte order
// flip-flops and the latch of a counter-latch command.
struct PitChannel {
    uint8_t access = 3;   // control word bits 5-4: 1 low byte, 2 high byte, 3 low then high
    uint8_t mode = 3;     // bits 3-1; mode 3 is the square wave
    uint16_t reload = 0;  // 0 counts as 65536
    bool loaded = false;  // a full count was written after the control word
    bool write_high_next = false;
    uint8_t pending_low = 0;
    bool read_high_next = false;
    bool latched = false;
    uint16_t latch = 0;
};
PitChannel g_pit[3];
std::chrono::steady_clock::time_point g_pit_epoch = std::chrono::steady_clock::now();

uint8_t g_port61 = 0;
bool g_refresh_toggle = false;
double g_speaker_hz = 0;
std::vector<SpeakerEvent> g_speaker_log;

uint8_t* Bda(uint16_t ofs) {
    return LowPtr(kBiosDataSeg, ofs);
}
// The BIOS's own access to the count: not through MemL, whose reads would
// start another catch-up.
uint32_t ReadCount() {
    uint8_t* p = Bda(kTimerTicksOfs);
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
}
void WriteCount(uint32_t v) {
    uint8_t* p = Bda(kTimerTicksOfs);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Adds n ticks to the count, wrapping at midnight and setting the flag.
void AdvanceCount(uint64_t n) {
    uint64_t c = ReadCount() % kTicksPerDay + n;
    if (c >= kTicksPerDay) *Bda(kTimerRolloverOfs) = 1;
    WriteCount(static_cast<uint32_t>(c % kTicksPerDay));
}

uint32_t LocalTicksNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto ms_in_second =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    uint64_t ms = (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 +
                   std::min(local.tm_sec, 59)) *
                      1000 +
                  static_cast<uint64_t>(ms_in_second);
    return static_cast<uint32_t>(ms * kTicksPerDay / kMsPerDay);
}

void SetBase(uint32_t ticks) {
    g_base_ms = TimerNowMs();
    g_ticks_done = 0;
    WriteCount(ticks % kTicksPerDay);
}

void IretStub(Registers&) {}

// The BIOS's interrupt 08h: count the tick, then the user tick hook 1Ch.
void BiosTimerInterrupt(Registers&) {
    AdvanceCount(1);
    Registers r;
    Intr(0x1C, r);
}

// Interrupt 1Ah: 00h read the count (CX:DX) and the midnight flag (AL,
// cleared by the read); 01h set the count.
void TimeOfDayService(Registers& r) {
    switch (r.ah()) {
        case 0x00: {
            TickCountRead();
            uint32_t c = ReadCount();
            r.cx = static_cast<uint16_t>(c >> 16);
            r.dx = static_cast<uint16_t>(c);
            r.set_al(*Bda(kTimerRolloverOfs));
            *Bda(kTimerRolloverOfs) = 0;
            r.carry = false;
            break;
        }
        case 0x01:
            SetTicksSinceMidnight(static_cast<uint32_t>(r.cx) << 16 | r.dx);
            *Bda(kTimerRolloverOfs) = 0;
            r.carry = false;
            break;
        default:
            r.carry = true;
            break;
    }
}

void UpdateSpeaker() {
    // The speaker sounds channel 2's square wave while port 61h opens the
    // gate (bit 0) and passes the output to the speaker (bit 1).
    const PitChannel& ch = g_pit[2];
    bool on = (g_port61 & 0x03) == 0x03 && ch.loaded;
    double hz = on ? kPitHz / (ch.reload ? ch.reload : 65536) : 0.0;
    if (hz == g_speaker_hz) return;
    g_speaker_hz = hz;
    g_speaker_log.push_back(SpeakerEvent{HostMillis(), hz});
    CurrentHost().Speaker(hz);
}

// The counter's present value, counting down from its reload at the
// timer's clock rate since boot.
uint16_t CounterNow(const PitChannel& ch) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - g_pit_epoch)
                  .count();
    uint64_t period = ch.reload ? ch.reload : 65536;
    uint64_t counts = static_cast<uint64_t>(us) * 1193182 / 1000000;
    return static_cast<uint16_t>(period - counts % period);
}
}  // namespace

void InstallTimer() {
    g_skipped_ms = 0;
    g_in_catch_up = false;
    for (PitChannel& ch : g_pit) ch = PitChannel{};
    g_pit[0].loaded = true;  // the BIOS programs channel 0 for 18.2 Hz at power-on
    g_pit_epoch = std::chrono::steady_clock::now();
    g_port61 = 0;
    g_speaker_hz = 0;
    g_speaker_log.clear();
    *Bda(kTimerRolloverOfs) = 0;
    SetBase(LocalTicksNow());
    g_count_read = false;
    g_bios_int08 = RegisterFarProc(&BiosTimerInterrupt, 0xF000);
    g_bios_int1c = RegisterFarProc(&IretStub, 0xF000);
    SetIntVector(0x08, g_bios_int08);
    SetIntVector(0x1A, RegisterFarProc(&TimeOfDayService, 0xF000));
    SetIntVector(0x1C, g_bios_int1c);
}

void TickCountRead() {
    g_count_read = true;
    g_count_read_at = HostMillis();
    TimerCatchUp();
}

int TimerWakeMs() {
    // Two ticks: a loop that reads the count between its polls reads it at
    // least that often while it waits for the count to move.
    constexpr uint64_t kReaderMs = 110;
    const bool hooked = GetIntVector(0x08) != g_bios_int08 || GetIntVector(0x1C) != g_bios_int1c;
    const bool reader = g_count_read && HostMillis() - g_count_read_at < kReaderMs;
    if (!hooked && !reader) return -1;
    const uint64_t now = TimerNowMs() - g_base_ms;
    const uint64_t next_tick = (now * kTicksPerDay / kMsPerDay) + 1;
    const uint64_t at = (next_tick * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay;
    return static_cast<int>(at > now ? at - now : 0);
}

void TimerCatchUp() {
    // Interrupt 08h cannot interrupt itself, and waits while interrupts are off.
    if (g_in_catch_up || !InterruptsEnabled()) return;
    g_in_catch_up = true;
    uint64_t due_total = (TimerNowMs() - g_base_ms) * kTicksPerDay / kMsPerDay;
    if (due_total > g_ticks_done) {
        uint64_t due = due_total - g_ticks_done;
        if (due > kMaxTicksPerCatchUp) {
            uint64_t skip = due - kMaxTicksPerCatchUp;
            AdvanceCount(skip);
            g_ticks_done += skip;
            due = kMaxTicksPerCatchUp;
        }
        for (uint64_t i = 0; i < due; ++i) {
            ++g_ticks_done;
            Registers r;
            Intr(0x08, r);
        }
    }
    g_in_catch_up = false;
}

uint8_t PitPortRead(uint16_t port) {
    if (port == 0x43) return 0xFF;  // the control register cannot be read
    PitChannel& ch = g_pit[port - 0x40];
    uint16_t value = ch.latched ? ch.latch : CounterNow(ch);
    uint8_t result;
    if (ch.access == 1) {
        result = static_cast<uint8_t>(value);
        ch.latched = false;
    } else if (ch.access == 2) {
        result = static_cast<uint8_t>(value >> 8);
        ch.latched = false;
    } else if (!ch.read_high_next) {
        result = static_cast<uint8_t>(value);
        ch.read_high_next = true;
    } else {
        result = static_cast<uint8_t>(value >> 8);
        ch.read_high_next = false;
        ch.latched = false;
    }
    return result;
}

void PitPortWrite(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        int channel = value >> 6;
        if (channel == 3) return;  // read-back command: not used by DOS programs of this kind
        PitChannel& ch = g_pit[channel];
        uint8_t access = (value >> 4) & 0x03;
        if (access == 0) {
            // Counter latch: the value stands still for the next reads.
            ch.latch = CounterNow(ch);
            ch.latched = true;
            ch.read_high_next = false;
            return;
        }
        // A new control word stops the counter until a count is written.
        ch.access = access;
        ch.mode = (value >> 1) & 0x07;
        ch.loaded = false;
        ch.write_high_next = false;
        ch.read_high_next = false;
        ch.latched = false;
        if (channel == 2) UpdateSpeaker();
        return;
    }
    PitChannel& ch = g_pit[port - 0x40];
    if (ch.access == 1) {
        ch.reload = static_cast<uint16_t>((ch.reload & 0xFF00) | value);
        ch.loaded = true;
    } else if (ch.access == 2) {
        ch.reload = static_cast<uint16_t>((ch.reload & 0x00FF) | value << 8);
        ch.loaded = true;
    } else if (!ch.write_high_next) {
        // Low then high: the count takes effect with its high byte.
        ch.pending_low = value;
        ch.write_high_next = true;
    } else {
        ch.reload = static_cast<uint16_t>(ch.pending_low | value << 8);
        ch.write_high_next = false;
        ch.loaded = true;
    }
    if (port == 0x42) UpdateSpeaker();
}

uint8_t SpeakerGateRead() {
    // Bit 4 is the memory refresh request, which toggles all the time;
    // delay loops of the era count its changes.
    g_refresh_toggle = !g_refresh_toggle;
    return static_cast<uint8_t>((g_port61 & 0x0F) | (g_refresh_toggle ? 0x10 : 0));
}

void SpeakerGateWrite(uint8_t v) {
    g_port61 = v;
    UpdateSpeaker();
}

std::vector<SpeakerEvent> SpeakerLog() {
    return g_speaker_log;
}

void ClearSpeakerLog() {
    g_speaker_log.clear();
}

void SetTicksSinceMidnight(uint32_t ticks) {
    SetBase(ticks);
}

void SkipTimerClock(uint32_t ms) {
    g_skipped_ms += ms;
}

}  // namespace pc
