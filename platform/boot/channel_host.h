// The host of a menu started by the loader: it shows and hears through the
// loader's display over the display channel (display_channel.h), and takes
// its script from the loader.
#pragma once

#include <memory>

#include "platform/devices/machine.h"

namespace pc {

// The host for DORVEK_DISPLAY_FD = `value`; it also becomes the machine's
// script feed when the loader runs a script. A malformed value or a channel
// that cannot be mapped ends the program with status 1 and a message.
std::unique_ptr<Host> MakeChannelHost(const char* value);

}  // namespace pc
