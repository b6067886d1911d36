// Placeholder: the video BIOS arrives with its own change.
#include "platform/devices.h"

namespace pc {
void InstallVideoBios() {}
void FrameClockUpdate() {}
}  // namespace pc
