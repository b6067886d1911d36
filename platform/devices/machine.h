// The emulated PC as a whole: the host that presents it, and the poll
// through which time passes and input arrives.
//
// Interrupt-time code runs without threads. Host events (keys, mouse) and the
// 18.2 Hz timer are turned into interrupts only inside MachinePoll, which the
// services call that the program polls: int 16h functions 00h and 01h (key
// waiting) and int 33h function 03h (buttons and position); one key event and
// one mouse button change reach the program per poll. A poll that finds
// nothing new naps about a millisecond for a quarter of a second after the
// last news; after that it blocks on the host's events (Host::WaitEvents)
// until input comes or the next thing the program needs: its timer tick when
// it hooked int 08h or 1Ch or watches the tick count, the end of a script's
// `wait`, a picture the picture budget held back. So an idle program wakes only
// when something happens. Reads of the tick count at 0040:006C and int 1Ah
// only bring the timer up to date (its int 08h ticks run then); they neither
// sleep nor count as waiting, so that a delay loop counting ticks keeps its
// speed. HostSleepMs delivers interrupts as polls do.
//
// The script (DORVEK_SCRIPT) reaches the machine through a ScriptFeed that
// takes its next step only when the program waits: kQuietPolls polls in a row
// found nothing new and neither video memory nor an adapter register changed
// between them, or, for a program whose picture never stands still, its polls
// have found nothing new for kRestlessWaitMs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pc {

// Polls in a row that must find nothing before the program counts as
// waiting. Two are not enough: a wait loop polls several services a round
// (the event wait asks the keyboard, the buttons and the position) and acts
// on an interrupt's news only when it comes round to the top again, so the
// polls after the one that delivered a key may find nothing while the
// reaction is still to come. Eight cover two rounds of such a loop; with a
// script running these polls do not sleep, so they cost next to nothing.
constexpr int kQuietPolls = 8;

// A program can keep changing its picture while it polls and never stand
// still: a button held on a repeating control redraws it every few tens of
// milliseconds until the button comes up. The command that would release it
// must still come, so once the script has had a command ready this long and
// every poll meanwhile found nothing new, the program counts as waiting
// although its picture moves. No settling program takes nearly this long.
constexpr uint64_t kRestlessWaitMs = 2000;

// What shows the machine to a person: an SDL window, the loader's window
// over the display channel (display_channel.h), or nothing (headless).
// The contract: PumpEvents hands host input to the devices (host_input.h);
// Present shows the monitor's current picture when it changed since the last
// call; MovePointer moves the host pointer to a driver position; WaitEvents
// blocks until host input may have arrived or timeout_ms pass (a host with a
// picture held back by its picture budget returns in time to show it).
class Host {
  public:
    virtual ~Host() = default;
    virtual void PumpEvents() {}
    virtual void Present() {}
    virtual void MovePointer(int /*x*/, int /*y*/) {}
    // The speaker: frequency in Hz while on, 0 for silence.
    virtual void Speaker(double /*hz*/) {}
    virtual bool Headless() const { return true; }
    virtual void WaitEvents(uint32_t timeout_ms);
    // Milliseconds until a changed picture that the picture budget held back
    // may be shown; -1 when none waits.
    virtual int PresentDueMs() { return -1; }
};

// Where scripted input comes from: the script player in this process
// (script.h), or the loader over the display channel.
class ScriptFeed {
  public:
    virtual ~ScriptFeed() = default;
    // True while the script has steps to give.
    virtual bool Active() = 0;
    // Milliseconds until a running `wait` ends; 0 when none runs.
    virtual uint64_t BusyMs() = 0;
    // The program waits: give it the next step.
    virtual void OnWaiting() = 0;
};
// The feed the machine asks from now on; null for none. Not owned.
void UseScriptFeed(ScriptFeed* feed);

// A host with no window and no sound.
std::unique_ptr<Host> MakeHeadlessHost();
// A window host (platform/sdl), or null when none can be made.
using HostFactory = std::unique_ptr<Host> (*)();

// Boot the machine (boot.cpp): command line, low memory, BIOS data area and
// vectors, devices, DOS, the host and the script. Under the loader
// (DORVEK_DISPLAY_FD) the host is the loader's display and the script the
// loader's; alone, a window (headless when DORVEK_VIDEO=headless or no
// factory) and DORVEK_SCRIPT. Called once by main().
void BootMachine(int argc, char** argv, HostFactory window_factory);
// Boot for tests: private low memory, headless, no script. May be called
// again to start from a clean machine.
void BootTestMachine();
// The devices and DOS of a fresh boot (boot.cpp; both boots use it).
void ResetMachine();
// The poll and the host clock as a fresh boot finds them: ResetMachine's
// first step, kept here with the poll's state.
void ResetPoll();
// The host goes away when the program halts (boot.cpp).
void InstallHostShutdown();

// Called by the polled services. found_something: the poll found input.
// Pending host input delivered by the poll counts as found as well.
void MachinePoll(bool found_something);
// True while a poll runs (interrupt handlers and script steps run inside it).
bool InMachinePoll();

// Milliseconds of the host's monotonic clock since boot.
uint64_t HostMillis();
// The same clock in microseconds.
uint64_t HostMicros();
// Sleeps on the host clock while the machine keeps running (polls continue).
void HostSleepMs(uint32_t ms);

Host& CurrentHost();
// Replaces the host; tests use a fake that records pointer moves and speaker
// changes, or one that is not headless so that a used-up script does not end
// the process.
void UseHost(std::unique_ptr<Host> host);

// Change counter of everything the monitor can show: the adapter's version
// plus writes to text memory.
uint64_t VideoVersion();
void NoteTextMemoryChange();

}  // namespace pc
