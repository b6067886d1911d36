// Placeholder: the fixed-disk BIOS arrives with its own change.
#include "platform/devices.h"

namespace pc {
void InstallDiskBios() {}
}  // namespace pc
