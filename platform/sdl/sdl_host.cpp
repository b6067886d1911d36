// Placeholder: the window arrives with its own change.
#include "platform/sdl/sdl_host.h"

#include <SDL.h>

namespace pc {
std::unique_ptr<Host> MakeSdlHost() {
    return nullptr;
}
}  // namespace pc
