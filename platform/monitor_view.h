// What every host that shows the machine shares: when the monitor's picture
// is shown, how picture pixels map to mouse driver coordinates and back, and
// the sink that hands a window's input to the emulated devices.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace pc {

// The monitor's picture is shown when it changed (the video version, or in
// text mode the blink and cursor phases) and at most once in each frame of
// 1/60 s of the host clock, so a burst of drawing costs one picture and a
// change in the next frame shows at once.
class MonitorView {
  public:
    // True when a new picture should be shown now. `force`: show it even if
    // unchanged (the window was exposed or resized).
    bool Due(bool force);
    // The monitor's picture now as RGB triplets; it counts as shown.
    std::vector<uint8_t> Take(int& width, int& height);
    // Milliseconds until a change not yet shown may be shown; -1 when the
    // shown picture is current. In text mode with a window, the next blink
    // or cursor phase counts as a change.
    int PendingMs(bool phases_matter);

  private:
    bool forced_ = false;
    bool shown_once_ = false;
    uint64_t shown_at_ = 0;
    uint64_t shown_version_ = 0;
    int shown_phases_ = -1;
};

// Driver coordinates of a picture pixel (640 x 480): in graphics mode plus the
// display start line, in text mode the driver's 640 x 200 grid of 8 x 8 cells
// over the 400 lines shown.
void PictureToDriver(int x, int y, int& driver_x, int& driver_y);
// The picture position of driver coordinates (the middle of a text cell).
void DriverToPicture(int x, int y, float& picture_x, float& picture_y);

// A sink that hands a window's input to the devices (host_input.h); the close
// box types Alt-X.
InputSink& DeviceInput();

}  // namespace pc
