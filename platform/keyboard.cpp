// Placeholder: the keyboard BIOS arrives with its own change.
#include "platform/devices.h"

namespace pc {
void InstallKeyboardBios() {}
uint8_t KeyboardDataPort() {
    return 0;
}
void KeyboardDeliver() {}
}  // namespace pc
