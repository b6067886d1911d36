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

}  // namespace pc
