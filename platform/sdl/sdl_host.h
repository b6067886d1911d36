// The SDL2 window host. Only platform/sdl includes SDL headers.
#pragma once

#include <memory>

#include "platform/devices/machine.h"

namespace pc {
// A window of 640 x 480 scaled by DORVEK_SCALE, or null when SDL cannot open one.
std::unique_ptr<Host> MakeSdlHost();
}  // namespace pc
