/*
 * Decides when the emulated screen is due to be shown, draws it, converts it to RGB and translates
 * host input for the devices. A host asks Due or PendingMs, then calls Take or TakeInto. Both of
 * these draw through Render, which records the version and phases as shown and spends from the
 * picture budget, so a later Due compares against that picture. Take keeps its RGB buffer between
 * calls to convert little; TakeInto bypasses the buffer and marks it stale.
 */
#include "platform/host/monitor_view.h"

#include <algorithm>

#include "platform/devices/host_input.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"

namespace pc {

namespace {
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Packs both phases into two bits. Graphics mode gives 0, so a phase change there asks for no new
// picture; the initial shown_phases_ of -1 matches no result, which makes the first picture due.
int Phases(const VgaAdapter& vga) {
    if (vga.graphics_mode()) return 0;
    return (vga.blink_phase() ? 1 : 0) | (vga.cursor_phase() ? 2 : 0);
}

class Devices : public InputSink {
  public:
    void Key(uint8_t scan, bool pressed, uint8_t character) override {
        HostKey(scan, pressed, character);
    }
    void PointerAt(int x, int y) override {
        int dx = 0, dy = 0;
        PictureToDriver(x, y, dx, dy);
        HostMouseAt(dx, dy);
    }
    void Button(int button, bool down) override { HostMouseButton(button, down); }
    void Close() override { TypeAltX(); }
};
}  // namespace

// Each millisecond earns 60 and a picture costs 1000: from zero, 16 ms give 960, too little, and
// 17 ms give 1020. The cap limits what a long pause can save up, and a clock that steps back earns
// nothing.
uint64_t PictureBudget::Credit(uint64_t now_ms) const {
    if (!started_) return kMost;
    const uint64_t earned = now_ms > at_ms_ ? (now_ms - at_ms_) * 60 : 0;
    return std::min(kMost, credit_ + earned);
}

void PictureBudget::Spend(uint64_t now_ms) {
    const uint64_t credit = Credit(now_ms);
    // Take may be called without asking Due, so the unsigned credit stops at 0 instead of wrapping
    // to a huge value.
    credit_ = credit >= kOne ? credit - kOne : 0;
    at_ms_ = now_ms;
    started_ = true;
}

int PictureBudget::WaitMs(uint64_t now_ms) const {
    const uint64_t credit = Credit(now_ms);
    if (credit >= kOne) return 0;
    // Rounded up, so that the picture is allowed once the wait is over: a credit of 400 lacks 600
    // and gives 10 ms, an empty one gives 17.
    return static_cast<int>((kOne - credit + 59) / 60);
}

// The time runs from the first call that sees the blank, not from the blanking itself. First seen
// at 100, the picture has 7 ms left to wait at 110; any unblanked call in between starts the count
// afresh.
int MonitorView::BlankWaitMs(uint64_t now_ms) {
    if (!Vga().blanked()) {
        blank_seen_ = false;
        return 0;
    }
    if (!blank_seen_) {
        blank_seen_ = true;
        blank_since_ = now_ms;
    }
    const uint64_t held = now_ms - blank_since_;
    return held >= kFrameMs ? 0 : static_cast<int>(kFrameMs - held);
}

bool MonitorView::Due(bool force) {
    // Kept until Render clears it, so a forced picture that the budget refuses now is still due on
    // a later call without `force`.
    if (force) forced_ = true;
    const VgaAdapter& vga = Vga();
    if (!forced_ && VideoVersion() == shown_version_ && Phases(vga) == shown_phases_) return false;
    const uint64_t now = HostMillis();
    if (!forced_ && BlankWaitMs(now) > 0) return false;
    return budget_.Allows(now);
}

void MonitorView::Invalidate() {
    forced_ = true;
    whole_ = true;
}

void MonitorView::InvalidateCell(int cell) {
    forced_ = true;
    invalid_cells_.Add(cell);
}

void MonitorView::Render(const uint8_t* low_memory) {
    VgaAdapter& vga = Vga();
    const uint8_t* low = low_memory ? low_memory : LowMemory();
    if (!vga.graphics_mode() && !vga.blanked()) {
        // Text: only the cells whose pixels differ from the picture before.
        next_frame_.Capture(vga, low, vga.blink_phase(), vga.cursor_phase());
        if (whole_) frame_.Clear();
        drawn_cells_ = next_frame_.ChangedSince(frame_);
        for (int r = 0; r < TextCells::kRows; ++r) {
            const TextCells::Span s = invalid_cells_.rows[static_cast<size_t>(r)];
            for (int c = s.first; c < s.last; ++c) drawn_cells_.Add(r * TextCells::kColumns + c);
        }
        // Must be read before the swap: it asks whether the previous picture was there to compare
        // with.
        drawn_whole_ = !frame_.valid();
        RenderTextCells(vga, low, vga.blink_phase(), vga.cursor_phase(), drawn_cells_, picture_);
        std::swap(frame_, next_frame_);
    } else {
        RenderMonitor(vga, low, vga.blink_phase(), vga.cursor_phase(), picture_);
        // The pixels no longer come from a text frame, so the next text picture has nothing to be
        // compared with and is drawn whole.
        frame_.Clear();
        drawn_whole_ = true;
    }
    if (overlay_ && !vga.graphics_mode()) overlay_(vga, low, picture_);
    whole_ = false;
    invalid_cells_ = TextCells{};
    changed_.clear();
    if (drawn_whole_) {
        changed_.push_back(PixelRect{0, 0, picture_.width, picture_.height});
    } else {
        changed_ = TextCellRects(drawn_cells_);
    }
    shown_version_ = VideoVersion();
    shown_phases_ = Phases(vga);
    forced_ = false;
    budget_.Spend(HostMillis());
}

const std::vector<uint8_t>& MonitorView::Take(int& width, int& height, const uint8_t* low_memory) {
    Render(low_memory);
    width = picture_.width;
    height = picture_.height;
    const VgaAdapter& vga = Vga();
    const size_t bytes = picture_.dac_index.size() * 3;
    // The picture holds DAC indices, so a palette or mask change recolours pixels whose index did
    // not change; then, or when the size differs, converting just the changed rectangles would
    // leave old colours behind.
    if (!drawn_whole_ && rgb_current_ && rgb_.size() == bytes && rgb_dac_ == vga.dac.colour &&
        rgb_pel_mask_ == vga.dac.pel_mask) {
        for (const PixelRect& r : changed_)
            IndicesToRgb(vga, picture_, rgb_.data(), r.x, r.y, r.w, r.h);
        return rgb_;
    }
    IndicesToRgb(vga, picture_, rgb_);
    rgb_current_ = true;
    rgb_dac_ = vga.dac.colour;
    rgb_pel_mask_ = vga.dac.pel_mask;
    // Converted whole: as new as a picture drawn whole to whoever shows it.
    changed_.assign(1, PixelRect{0, 0, width, height});
    return rgb_;
}

bool MonitorView::TakeInto(uint8_t* out, size_t capacity, int& width, int& height) {
    const VgaAdapter& vga = Vga();
    // The size is worked out before Render, so a refusal spends no budget and marks nothing as
    // shown: 640 x 400 needs 768000 bytes, 640 x 480 needs 921600.
    const int lines = vga.graphics_mode() ? 480 : 400;
    if (static_cast<size_t>(640) * lines * 3 > capacity) return false;
    Render(nullptr);
    width = picture_.width;
    height = picture_.height;
    IndicesToRgb(vga, picture_, out);
    // rgb_ no longer holds the picture as rendered.
    rgb_current_ = false;
    return true;
}

int MonitorView::PendingMs(bool phases_matter) {
    const VgaAdapter& vga = Vga();
    const uint64_t now = HostMillis();
    const bool changed = forced_ || VideoVersion() != shown_version_ ||
                         (phases_matter && Phases(vga) != shown_phases_);
    // Both waits must be over, so the longer one counts; a forced picture skips the wait for a
    // blank, as in Due.
    if (changed) return std::max(budget_.WaitMs(now), forced_ ? 0 : BlankWaitMs(now));
    if (!phases_matter || vga.graphics_mode()) return -1;
    // The cursor turns every 8 frames of 1/60 s; blinking every 16.
    const uint64_t frame = now * 60 / 1000;
    // The next multiple of 8 also catches the multiples of 16. At 1000 ms the frame is 60 and the
    // next turn 64, which rounds up to 1067 ms: a wait of 67.
    const uint64_t next = (frame / 8 + 1) * 8;
    const uint64_t at = (next * 1000 + 59) / 60;
    return static_cast<int>(at > now ? at - now : 1);
}

void PictureToDriver(int x, int y, int& driver_x, int& driver_y) {
    x = x < 0 ? 0 : x >= kWidth ? kWidth - 1 : x;
    y = y < 0 ? 0 : y >= kHeight ? kHeight - 1 : y;
    if (Vga().graphics_mode()) {
        driver_x = x;
        driver_y = y + DisplayStartLine();
        return;
    }
    const int text_y = y * 400 / kHeight;
    driver_x = (x / 8) * 8;
    driver_y = (text_y / 16) * 8;
}

void DriverToPicture(int x, int y, float& picture_x, float& picture_y) {
    if (Vga().graphics_mode()) {
        picture_x = static_cast<float>(x);
        picture_y = static_cast<float>(y - DisplayStartLine());
        return;
    }
    // Driver rows are 8 units apart; aim at the middle of the cell.
    const int text_y = (y / 8) * 16 + 8;
    picture_y = static_cast<float>(text_y) * kHeight / 400.0f;
    const int text_x = (x / 8) * 8 + 4;
    picture_x = static_cast<float>(text_x);
}

// One sink for the whole process, made on the first call; callers share it and must not delete it.
InputSink& DeviceInput() {
    static Devices devices;
    return devices;
}

}  // namespace pc
