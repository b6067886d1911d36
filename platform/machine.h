// The emulated PC as a whole: boot, the host that presents it, and the poll
// through which time passes and input arrives.
//
// Interrupt-time code runs without threads. Host events (keys, mouse) and the
// 18.2 Hz timer are turned into interrupts only inside MachinePoll, which the
// services call that the program polls: int 16h functions 00h and 01h (key
// waiting) and int 33h function 03h (buttons and position); one key event and
// one mouse button change reach the program per poll. A poll that finds
// nothing new sleeps about a millisecond, 4 ms once nothing has happened for a
// quarter of a second, so an idle program costs almost no CPU. Reads of the tick count at 0040:006C
// and int 1Ah only bring the timer up to date (its int 08h ticks run then); they neither sleep nor
// count as waiting, so that a delay loop counting ticks keeps its speed. HostSleepMs delivers
// interrupts as polls do.
//
// The script runner (DORVEK_SCRIPT) takes its next command only when the
// program waits: kQuietPolls polls in a row found nothing new and neither
// video memory nor an adapter register changed between them, or, for a
// program whose picture never stands still, its polls have found nothing new
// for kRestlessWaitMs.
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

// What shows the machine to a person: an SDL window, or nothing (headless).
// The contract: PumpEvents hands host input to the devices (keyboard.h,
// mouse.h); Present shows the monitor's current picture when it changed since
// the last call; SetPointer moves the host pointer to a driver position.
class Host {
  public:
    virtual ~Host() = default;
    virtual void PumpEvents() {}
    virtual void Present() {}
    virtual void MovePointer(int /*x*/, int /*y*/) {}
    // The speaker: frequency in Hz while on, 0 for silence.
    virtual void Speaker(double /*hz*/) {}
    virtual bool Headless() const { return true; }
};

// A host with no window and no sound.
std::unique_ptr<Host> MakeHeadlessHost();
// A window host (platform/sdl), or null when none can be made.
using HostFactory = std::unique_ptr<Host> (*)();

// Boot the machine: command line, low memory, BIOS data area and vectors,
// devices, DOS, the host (headless when DORVEK_VIDEO=headless or no factory)
// and the script. Called once by main().
void BootMachine(int argc, char** argv, HostFactory window_factory);
// Boot for tests: private low memory, headless, no script. May be called
// again to start from a clean machine.
void BootTestMachine();

// Called by the polled services. found_something: the poll found input.
// Pending host input delivered by the poll counts as found as well.
void MachinePoll(bool found_something);
// True while a poll runs (interrupt handlers and script steps run inside it).
bool InMachinePoll();

// Milliseconds of the host's monotonic clock since boot.
uint64_t HostMillis();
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
