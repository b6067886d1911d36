// What every host that shows the machine shares: when the monitor's picture
// is shown, how picture pixels map to mouse driver coordinates and back, and
// the sink that hands a window's input to the emulated devices.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/host/picture_scale.h"
#include "platform/host/text_damage.h"
#include "platform/host/window.h"

namespace pc {

// A frame of the 60 Hz monitor in whole milliseconds, rounded up.
constexpr uint64_t kFrameMs = 17;

// How many pictures may be shown: 60 a second, and after a pause two at once,
// so that a picture drawn in two steps (a screen, then the pointer over it)
// or a change right after another is not held back for a frame, while
// drawing that never stops still costs one picture a frame. Times are
// milliseconds of the host clock.
class PictureBudget {
  public:
    // True when a picture may be shown at `now_ms`.
    bool Allows(uint64_t now_ms) const { return Credit(now_ms) >= kOne; }
    // A picture is shown at `now_ms`.
    void Spend(uint64_t now_ms);
    // Milliseconds from `now_ms` until a picture may be shown (0: now).
    int WaitMs(uint64_t now_ms) const;

  private:
    // Credit in 1/60000 s: 1000 per picture, 60 pictures a second.
    static constexpr uint64_t kOne = 1000;
    static constexpr uint64_t kMost = 2 * kOne;
    uint64_t Credit(uint64_t now_ms) const;

    bool started_ = false;
    uint64_t credit_ = kMost;  // as of at_ms_
    uint64_t at_ms_ = 0;
};

// The monitor's picture is shown when it changed (the video version, or in
// text mode the blink and cursor phases) and the PictureBudget allows it. A
// blanked picture waits until it has stood blank for a frame: a program that
// blanks the screen while it draws a new one (the menu at its start) shows
// only the new one, as a monitor between two frames would.
class MonitorView {
  public:
    // True when a new picture should be shown now. `force`: show it even if
    // unchanged (the window was exposed or resized).
    bool Due(bool force);
    // The next picture is drawn whole and shown even if the monitor's state
    // is unchanged.
    void Invalidate();
    // In text mode: what the overlay draws in a cell (row-major index)
    // changed; the next picture draws that cell again and is shown.
    void InvalidateCell(int cell);
    // The monitor's picture now as RGB triplets; it counts as shown. The
    // memory is the view's, used again by the next Take. `low_memory`: a copy
    // of low memory to show instead of the machine's. In text mode only the
    // cells that changed since the last Take are drawn again.
    const std::vector<uint8_t>& Take(int& width, int& height, const uint8_t* low_memory = nullptr);
    // Where the picture of the last Take differs from the one before it, in
    // picture pixels (pc::Window::ShowChanged); the whole picture when it
    // was drawn whole, nothing when nothing changed.
    const std::vector<PixelRect>& Changed() const { return changed_; }
    // The same into `out` of `capacity` bytes; false, with nothing taken,
    // when the picture does not fit.
    bool TakeInto(uint8_t* out, size_t capacity, int& width, int& height);
    // Milliseconds until a change not yet shown may be shown; -1 when the
    // shown picture is current. In text mode with a window, the next blink
    // or cursor phase counts as a change.
    int PendingMs(bool phases_matter);

    // Drawn over every text-mode picture before it is shown, with the low
    // memory the picture was rendered from (the loader's terminal draws the
    // underlines that mode 03h cannot show); none when empty. It draws the
    // same pixels again in cells that did not change, and draws nothing
    // outside its cells. A change of what it draws is no change of the video
    // version: its owner calls InvalidateCell.
    using Overlay =
        std::function<void(const VgaAdapter&, const uint8_t* low_memory, MonitorPicture& picture)>;
    void SetOverlay(Overlay overlay) { overlay_ = std::move(overlay); }

  private:
    // Milliseconds until a blanked picture may be shown; 0 when it may be,
    // or the picture is not blanked.
    int BlankWaitMs(uint64_t now_ms);
    // Renders the picture into picture_ (in text mode the cells that
    // changed); it counts as shown. Sets changed_ and whether it was drawn whole.
    void Render(const uint8_t* low_memory);

    bool forced_ = false;
    bool whole_ = true;  // the next picture is drawn whole
    bool drawn_whole_ = true;
    // What the last text picture was drawn from, and the next one.
    TextFrame frame_, next_frame_;
    TextCells invalid_cells_;
    TextCells drawn_cells_;
    std::vector<PixelRect> changed_;
    // rgb_ holds picture_ as of the DAC below (the last Take).
    bool rgb_current_ = false;
    std::array<std::array<uint8_t, 3>, 256> rgb_dac_{};
    uint8_t rgb_pel_mask_ = 0;
    bool blank_seen_ = false;
    uint64_t blank_since_ = 0;
    PictureBudget budget_;
    MonitorPicture picture_;
    std::vector<uint8_t> rgb_;
    uint64_t shown_version_ = 0;
    int shown_phases_ = -1;
    Overlay overlay_;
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
