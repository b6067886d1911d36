// Placeholder: the devices that take host input arrive with their own change.
#include "platform/host_input.h"

namespace pc {
void HostKey(uint8_t, bool, uint8_t) {}
void HostMouseAt(int, int) {}
void HostMouseButton(int, bool) {}
int DisplayStartLine() { return 0; }
bool HostInputIdle() { return true; }
}  // namespace pc
