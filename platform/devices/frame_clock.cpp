#include "platform/devices/frame_clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/devices/devices.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"

namespace pc {

namespace {
// Headless, no monitor draws frames, and a blanked picture (graphics with
// every colour plane disabled, or the attribute controller's palette source
// off) looks the same in every frame: a program that waits for the retrace
// then finds it at once, as the frame clock moves on to the edge it waits for.
// This many milliseconds the frame clock runs ahead of the host clock.
uint64_t g_frame_skew_ms = 0;
// In a window, a wait for the retrace ends at once too while the frame clock
// is less than kFrameLeadMs ahead of the host clock: a display start moved
// after a key (a wait for the retrace, its end, and the next retrace) shows
// as soon as it is drawn, while a program that waits for every frame still
// gets 60 of them a second. The frame clock stands at least here.
uint64_t g_frame_floor_ms = 0;
constexpr uint64_t kFrameLeadMs = 36;
// Reads of input status 1 in a row that found the retrace bit unchanged, at
// most a millisecond apart: a program spinning on the bit.
int g_same_reads = 0;
bool g_last_retrace = false;
uint64_t g_last_read_ms = 0;
// So many such reads make a wait: a program that reads the register once
// to reset the attribute flip-flop never comes near it.
constexpr int kSpinReads = 8;

uint64_t FrameClockMs() {
    return std::max(HostMillis() + g_frame_skew_ms, g_frame_floor_ms);
}

bool InRetraceAt(uint64_t ms) {
    return ms * 60 % 1000 < 84;
}

// The first millisecond after `ms` at which the retrace bit turns.
uint64_t NextRetraceEdge(uint64_t ms) {
    const bool now = InRetraceAt(ms);
    uint64_t t = ms + 1;
    while (InRetraceAt(t) == now && t < ms + 20) ++t;
    return t;
}

// A program that waits on input status 1 waits for the monitor's next frame,
// and the monitor keeps showing the picture meanwhile: a new display start
// appears while the wait goes on, not only once the program polls again
// (also inside an interrupt handler, as the keyboard hook's half switch). A
// wait costs no CPU: once the program spins on the bit, it sleeps until the
// bit turns (headless, and in a window while the frame clock may still run
// ahead, the frame clock turns it at once).
void StatusRegisterRead() {
    FrameClockUpdate();
    const uint64_t now = FrameClockMs();
    const bool retrace = Vga().in_retrace();
    if (retrace == g_last_retrace && now - g_last_read_ms <= 1) {
        ++g_same_reads;
    } else {
        g_same_reads = 0;
    }
    g_last_retrace = retrace;
    g_last_read_ms = now;
    if (g_same_reads < kSpinReads) return;
    g_same_reads = 0;
    const uint64_t edge = NextRetraceEdge(now);
    const bool blank = Vga().blanked();
    const uint64_t host = HostMillis() + g_frame_skew_ms;
    if (CurrentHost().Headless() || blank) {
        g_frame_skew_ms += edge - now;
    } else if (edge <= host + kFrameLeadMs) {
        g_frame_floor_ms = edge;
    } else {
        // A picture held back by the picture budget is shown when the budget
        // allows it, though the retrace comes later.
        uint64_t ms = edge - host - kFrameLeadMs;
        // What the program drew before it began to wait shows meanwhile; a
        // wait that ends at once shows nothing yet, so a half switch (erase
        // the pointer, move the start, draw the pointer) is one picture.
        CurrentHost().Present();
        const int due = CurrentHost().PresentDueMs();
        if (due >= 0 && static_cast<uint64_t>(due) < ms) ms = static_cast<uint64_t>(due);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        CurrentHost().Present();
    }
    FrameClockUpdate();
    g_last_read_ms = FrameClockMs();
}
}  // namespace

void InstallFrameClock() {
    g_frame_skew_ms = 0;
    g_frame_floor_ms = 0;
    g_same_reads = 0;
    Vga().SetStatusReadHook(&StatusRegisterRead);
}

void FrameClockAt(uint64_t ms) {
    // 60 frames a second: frame n begins at n * 1000 / 60 ms.
    const uint64_t frame = ms * 60 / 1000;
    const uint64_t into_frame = ms * 60 % 1000;  // in 1/60000 s
    // 1.4 ms of 16.7 is 84 of the 1000 parts; as the host clock moves by
    // 60 parts a millisecond, every frame has at least one such millisecond.
    VgaAdapter& vga = Vga();
    vga.SetRetrace(into_frame < 84);
    vga.SetFramePhases((frame / 16) % 2 == 0, (frame / 8) % 2 == 0);
}

void FrameClockUpdate() {
    FrameClockAt(FrameClockMs());
}

}  // namespace pc
