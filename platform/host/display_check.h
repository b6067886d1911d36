// Whether a window can be shown at all, asked before anything starts.
#pragma once

#include <string>

namespace pc {

// True when DORVEK_VIDEO=headless asks for no window at all.
bool HeadlessWanted();

// Empty when a window may open: DORVEK_VIDEO is set (headless or a choice of
// the user's), SDL_VIDEODRIVER names a driver, or DISPLAY or WAYLAND_DISPLAY
// names a display that answers. Otherwise the one line that says there is
// none, or which one cannot be opened ("cannot open display :199"), and how
// to run without a window.
std::string NoDisplayMessage();

// Ends the process with status 1 and that line on standard error when there
// is no display; returns otherwise.
void ExitIfNoDisplay();

}  // namespace pc
