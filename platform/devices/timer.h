// The timer and the speaker as tests and benchmarks observe and steer them.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// One change of the speaker: the frequency it began to sound at (Hz), or 0
// when it fell silent, at a time of the host clock (HostMillis).
struct SpeakerEvent {
    uint64_t ms;
    double hz;
};
std::vector<SpeakerEvent> SpeakerLog();
void ClearSpeakerLog();

// Sets the time of day (timer ticks since midnight at 18.2065 Hz) that the
// tick count at 0040:006C and int 1Ah function 00h continue from. Without it
// the count follows the host's local time.
void SetTicksSinceMidnight(uint32_t ticks);

// Moves the timer's view of the host clock forward by ms, as if the host had
// stood still that long: the next catch-up finds those ticks due. Tests use
// it to count ticks without waiting.
void SkipTimerClock(uint32_t ms);

// Ticks a day: the count at 0040:006C wraps to 0 here and sets the midnight flag.
constexpr uint32_t kTicksPerDay = 0x1800B0;  // 1,573,040
// At most this many interrupts run in one catch-up; a host that was paused
// for longer has the rest of the ticks added to the count without interrupts.
constexpr uint32_t kMaxTicksPerCatchUp = 18;

}  // namespace pc
