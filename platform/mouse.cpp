// Placeholder: the mouse driver arrives with its own change.
#include "platform/devices.h"

namespace pc {
void InstallMouseDriver() {}
void MouseDeliver() {}
}  // namespace pc
