#include "platform/host/display_check.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Whether the X display that the window would open on answers. The window
// opens while the first menu boots; without this an unreachable one would
// leave the session running with no window and no word. Asked only where SDL
// takes X (DISPLAY set, no other driver chosen, no Wayland to fall back on),
// through the Xlib that SDL itself would load; without it, not asked.
std::string UnreachableXDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!display || !*display) return {};
    if (driver && *driver ? std::strcmp(driver, "x11") != 0 : Set("WAYLAND_DISPLAY")) return {};
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!xlib) return {};
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(dlsym(xlib, "XOpenDisplay"));
    auto close = reinterpret_cast<Close>(dlsym(xlib, "XCloseDisplay"));
    std::string message;
    if (open && close) {
        if (void* x = open(display)) {
            close(x);
        } else {
            message = std::string("cannot open display ") + display +
                      "; to run without a window, set DORVEK_VIDEO=headless";
        }
    }
    // Xlib stays loaded: SDL loads it again for the window.
    return message;
}

}  // namespace

bool HeadlessWanted() {
    const char* video = std::getenv("DORVEK_VIDEO");
    return video && std::strcmp(video, "headless") == 0;
}

std::string NoDisplayMessage() {
    if (HeadlessWanted()) return {};
    if (Set("DORVEK_VIDEO") || Set("SDL_VIDEODRIVER") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
        return UnreachableXDisplay();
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
