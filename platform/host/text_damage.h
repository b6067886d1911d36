// Which cells of a text picture change from one picture to the next, so that
// a view redraws, converts and sends only those (RenderTextCells) rather than
// the whole 640 x 400 picture for a typed character or a cursor that blinks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/devices/vga.h"
#include "platform/host/picture_scale.h"

namespace pc {

// What RenderMonitor draws a text picture from: every cell's character and
// attribute, the font, the colours the 16 text colours stand for, the blink
// and cursor phases, the cursor's cell and shape. A cell's pixels depend on
// nothing else (the DAC's colours count only when indices become RGB).
class TextFrame {
  public:
    // Takes the state a text picture would be drawn from now (the adapter in
    // a text mode with the screen shown).
    void Capture(const VgaAdapter& vga, const uint8_t* low_memory, bool blink_phase,
                 bool cursor_phase);
    // Holds nothing: the next ChangedSince against it is every cell.
    void Clear() { valid_ = false; }
    bool valid() const { return valid_; }
    // The cells whose pixels in a picture drawn from this frame differ from
    // those drawn from `before`: every cell when either holds nothing or
    // what all cells depend on (font, colours, addressing) changed.
    TextCells ChangedSince(const TextFrame& before) const;

  private:
    static constexpr int kCells = TextCells::kColumns * TextCells::kRows;
    // What every cell depends on.
    bool SameLook(const TextFrame& other) const;

    bool valid_ = false;
    bool mono_ = false;
    bool blink_enabled_ = false;
    bool blink_phase_ = false;
    int underline_row_ = 0;
    std::array<uint8_t, 16> colours_{};
    // The cell the cursor is drawn in (-1 for none) and its scan lines.
    int cursor_cell_ = -1;
    int cursor_start_ = 0, cursor_end_ = 0;
    std::array<uint8_t, kCells * 2> cells_{};
    std::array<uint8_t, 256 * 16> font_{};
};

// The rectangles of picture pixels (8 x 16 a cell) that hold `cells`: one for
// each run of rows with changed cells, as wide as the widest of them.
std::vector<PixelRect> TextCellRects(const TextCells& cells);

}  // namespace pc
