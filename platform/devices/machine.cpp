#include "platform/devices/machine.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/devices/devices.h"
#include "platform/devices/host_input.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/vga.h"

namespace pc {

namespace {
std::unique_ptr<Host> g_host;
ScriptFeed* g_feed = nullptr;
uint64_t g_text_version = 0;
bool g_in_poll = false;
// Idle detection for the script runner: polls that found nothing in a row,
// and the video version seen at the last of them.
int g_idle_polls = 0;
uint64_t g_idle_version = 0;
// When a poll last found input or saw the picture change.
uint64_t g_news_at = 0;
// For this long after news, quiet polls nap 1 ms: a program that still
// reacts (redraws, settles) keeps polling briskly. After it, a quiet poll
// blocks on the host until input or the next thing the program needs.
constexpr uint64_t kDrowsyAfterMs = 250;
// Quiet polls in a row before the first nap: the services that a program's
// loop calls after an event (the pointer, the buttons, the keyboard) find
// nothing new until the loop reaches the code that acts on the event, which
// then acts at once, not a nap later.
constexpr int kPollsBeforeNap = 4;
int g_quiet_polls = 0;
// The longest a quiet poll blocks: a bound, not a beat; an idle program
// that needs nothing wakes this seldom.
constexpr uint32_t kLongestWaitMs = 1000;
// Since when the script has had a command ready with only quiet polls.
bool g_ready = false;
uint64_t g_ready_since = 0;
std::chrono::steady_clock::time_point g_boot = std::chrono::steady_clock::now();

class HeadlessHost : public Host {};
}  // namespace

void Host::WaitEvents(uint32_t timeout_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
}

VgaAdapter& Vga() {
    static VgaAdapter vga;
    return vga;
}

std::unique_ptr<Host> MakeHeadlessHost() {
    return std::make_unique<HeadlessHost>();
}

Host& CurrentHost() {
    if (!g_host) g_host = MakeHeadlessHost();
    return *g_host;
}

uint64_t HostMillis() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - g_boot)
                                     .count());
}

uint64_t HostMicros() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - g_boot)
                                     .count());
}

uint64_t VideoVersion() {
    return Vga().version() + g_text_version;
}
void NoteTextMemoryChange() {
    ++g_text_version;
}

void ResetPoll() {
    g_boot = std::chrono::steady_clock::now();
    g_in_poll = false;
    g_idle_polls = 0;
    g_quiet_polls = 0;
    g_ready = false;
    g_news_at = 0;
}

void UseHost(std::unique_ptr<Host> host) {
    g_host = host ? std::move(host) : MakeHeadlessHost();
}

void UseScriptFeed(ScriptFeed* feed) {
    g_feed = feed;
}

bool InMachinePoll() {
    return g_in_poll;
}

namespace {
// Interrupts of the devices: the timer's ticks, one keyboard event and one
// mouse change. One key event per poll lets the program see a Shift press
// change the flags before the key after it arrives. Returns whether host
// input was pending.
bool DeliverInterrupts() {
    if (!InterruptsEnabled()) return false;
    bool pending = !HostInputIdle();
    TimerCatchUp();
    KeyboardDeliver();
    MouseDeliver();
    return pending;
}

// How long a quiet poll may block: until the next tick the program needs,
// the end of a script's wait, and never longer than kLongestWaitMs.
uint32_t IdleWaitMs(uint64_t busy_ms) {
    uint64_t ms = kLongestWaitMs;
    if (busy_ms > 0 && busy_ms < ms) ms = busy_ms;
    const int tick = TimerWakeMs();
    if (tick >= 0 && static_cast<uint64_t>(tick) < ms) ms = static_cast<uint64_t>(tick);
    return static_cast<uint32_t>(ms == 0 ? 1 : ms);
}
}  // namespace

void MachinePoll(bool found_something) {
    if (g_in_poll) return;
    g_in_poll = true;
    FrameClockUpdate();
    CurrentHost().PumpEvents();
    if (DeliverInterrupts()) found_something = true;
    CurrentHost().Present();

    if (found_something) {
        g_idle_polls = 0;
        g_quiet_polls = 0;
        g_ready = false;
        g_news_at = HostMillis();
    } else {
        if (g_quiet_polls <= kPollsBeforeNap) ++g_quiet_polls;
        // The program waits when kQuietPolls polls in a row found nothing and
        // the picture stood still meanwhile: it has reacted to everything.
        uint64_t v = VideoVersion();
        if (g_idle_polls == 0 || v != g_idle_version) {
            if (v != g_idle_version) g_news_at = HostMillis();
            g_idle_polls = 1;
            g_idle_version = v;
        } else {
            ++g_idle_polls;
        }
        const bool active = g_feed && g_feed->Active();
        const uint64_t busy = active ? g_feed->BusyMs() : 0;
        const bool ready = active && busy == 0;
        const uint64_t now = HostMillis();
        if (!ready) {
            g_ready = false;
        } else if (!g_ready) {
            g_ready = true;
            g_ready_since = now;
        }
        const bool restless = g_ready && now - g_ready_since >= kRestlessWaitMs;
        if (ready && (g_idle_polls >= kQuietPolls || restless)) {
            g_idle_polls = 0;
            g_ready = false;
            g_feed->OnWaiting();
        } else if (!ready && g_quiet_polls > kPollsBeforeNap) {
            // Nothing to do until the user acts: give the CPU back.
            if (now - g_news_at < kDrowsyAfterMs) {
                CurrentHost().WaitEvents(1);
            } else {
                CurrentHost().WaitEvents(IdleWaitMs(busy));
            }
        }
    }
    g_in_poll = false;
}

void HostSleepMs(uint32_t ms) {
    uint64_t until = HostMillis() + ms;
    while (HostMillis() < until) {
        // Interrupts go on during a delay as they would on the machine; a
        // delay inside a poll (an interrupt handler) only waits.
        if (!g_in_poll) {
            g_in_poll = true;
            FrameClockUpdate();
            CurrentHost().PumpEvents();
            DeliverInterrupts();
            CurrentHost().Present();
            g_in_poll = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace pc
