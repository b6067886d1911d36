// Placeholder: arrives with the timer.
#include "platform/timer.h"

namespace pc {
std::vector<SpeakerEvent> SpeakerLog() {
    return {};
}
void ClearSpeakerLog() {}
void SetTicksSinceMidnight(uint32_t) {}
}  // namespace pc
