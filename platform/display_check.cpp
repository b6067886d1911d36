/*
 * Decides from environment variables alone whether a window can be expected, and ends the program
 * with status 1 and a message when none can.
 */
#include "platform/display_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

bool Set(const char* name) {
    // A variable set to an empty string counts as unset, so an empty DISPLAY alone still gives the
    // message.
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

bool HeadlessWanted() {
    const char* video = std::getenv("DORVEK_VIDEO");
    return video && std::strcmp(video, "headless") == 0;
}

std::string NoDisplayMessage() {
    if (Set("DORVEK_VIDEO") || Set("SDL_VIDEODRIVER") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
        return {};
    return "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "to run without a window, set DORVEK_VIDEO=headless";
}

void ExitIfNoDisplay() {
    const std::string message = NoDisplayMessage();
    if (message.empty()) return;
    std::fprintf(stderr, "dorvek: %s\n", message.c_str());
    std::exit(1);
}

}  // namespace pc
