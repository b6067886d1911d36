/*
 * Finds which character cells of a text screen must be drawn again. Capture copies what the
 * picture depends on into a frame, ChangedSince compares a newer frame with an older one, and
 * TextCellRects turns the marked cells into pixel rectangles. A frame holds its own copies of
 * cells and font, so the machine may go on writing to its memory between two captures.
 */
#include "platform/host/text_damage.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/lowmem.h"

namespace pc {

void TextFrame::Capture(const VgaAdapter& vga, const uint8_t* low_memory, bool blink_phase,
                        bool cursor_phase) {
    valid_ = true;
    // As RenderMonitor reads them (vga_render.cpp).
    mono_ = !(vga.misc_output & 0x01);
    blink_enabled_ = vga.attr.mode_control & 0x08;
    blink_phase_ = blink_phase;
    underline_row_ = vga.crtc.reg[0x14] & 0x1F;
    for (int c = 0; c < 16; ++c) colours_[c] = TextColourDac(vga, static_cast<uint8_t>(c));
    const uint32_t base = mono_ ? 0xB0000 : 0xB8000;
    const uint16_t start = vga.crtc.start_address();
    // The start address counts cells of two bytes, and the window of 32 KB wraps: a start of
    // 0x4000 gives 0x8000, which becomes 0.
    const uint32_t first = start * 2u & 0x7FFF;
    if (first + kCells * 2 <= 0x8000) {
        // The screen does not run past the end of the window: one copy.
        std::memcpy(cells_.data(), low_memory + base + first, cells_.size());
    } else {
        for (int cell = 0; cell < kCells; ++cell) {
            // Wrapped for each cell; the offset stays even, so the attribute at + 1 is still
            // inside the window.
            const uint32_t at = base + ((start + cell) * 2u & 0x7FFF);
            cells_[static_cast<size_t>(cell) * 2] = low_memory[at];
            cells_[static_cast<size_t>(cell) * 2 + 1] = low_memory[at + 1];
        }
    }
    std::memcpy(font_.data(), low_memory + Linear(kVideoRomSeg, 0), font_.size());
    cursor_start_ = vga.crtc.reg[0x0A] & 0x1F;
    cursor_end_ = vga.crtc.reg[0x0B] & 0x1F;
    const bool off = vga.crtc.reg[0x0A] & 0x20;
    // In 16 bits a cursor before the screen becomes a large number: location 80 with start 160
    // gives 65456, which the test against kCells rejects.
    const auto cursor = static_cast<uint16_t>(vga.crtc.cursor_location() - start);
    // No scan line of the cell's 16 lies from the start to the end: no cursor.
    const bool drawn = cursor_phase && !off && cursor < kCells && cursor_start_ <= cursor_end_ &&
                       cursor_start_ < 16;
    // Every reason for not drawing the cursor gives the same -1, so two frames without one compare
    // equal.
    cursor_cell_ = drawn ? cursor : -1;
}

// Holds what can alter any cell on the screen. Blink phase and cursor are left out, as they touch
// single cells and ChangedSince handles them itself.
bool TextFrame::SameLook(const TextFrame& other) const {
    return mono_ == other.mono_ && blink_enabled_ == other.blink_enabled_ &&
           underline_row_ == other.underline_row_ && colours_ == other.colours_ &&
           font_ == other.font_;
}

TextCells TextFrame::ChangedSince(const TextFrame& before) const {
    TextCells changed;
    // Without two captured frames of the same look, equal cell bytes do not prove equal pixels.
    if (!valid_ || !before.valid_ || !SameLook(before)) {
        changed.AddAll();
        return changed;
    }
    // When the phase turns, blinking cells change on screen though their bytes do not, so the
    // quick row comparison cannot be used: a cell with attribute 0x87 is marked, one with 0x07 is
    // not.
    const bool blink_turned = blink_enabled_ && blink_phase_ != before.blink_phase_;
    constexpr size_t kRowBytes = TextCells::kColumns * 2;
    for (int row = 0; row < TextCells::kRows; ++row) {
        const size_t from = static_cast<size_t>(row) * kRowBytes;
        // Most rows stand as they were: a row is looked at whole first.
        if (!blink_turned && std::memcmp(&cells_[from], &before.cells_[from], kRowBytes) == 0) {
            continue;
        }
        for (int col = 0; col < TextCells::kColumns; ++col) {
            const size_t i = from + static_cast<size_t>(col) * 2;
            if (cells_[i] != before.cells_[i] || cells_[i + 1] != before.cells_[i + 1] ||
                (blink_turned && (cells_[i + 1] & 0x80)))
                changed.Add(row * TextCells::kColumns + col);
        }
    }
    // A moved cursor must be wiped from its old cell and drawn in its new one. Its shape matters
    // only while it shows. Either cell may be -1, which Add has to take as no cell.
    if (cursor_cell_ != before.cursor_cell_ ||
        (cursor_cell_ >= 0 &&
         (cursor_start_ != before.cursor_start_ || cursor_end_ != before.cursor_end_))) {
        changed.Add(before.cursor_cell_);
        changed.Add(cursor_cell_);
    }
    return changed;
}

// Joins neighbouring rows with changes into one rectangle as wide as their outermost columns, so
// it may cover unchanged cells too. Columns [5, 7) in row 3 and [2, 6) in row 4 give columns [2,
// 7), that is x 16, y 48, 40 wide and 32 high.
std::vector<PixelRect> TextCellRects(const TextCells& cells) {
    constexpr int kCellW = 8, kCellH = 16;
    std::vector<PixelRect> rects;
    int run_top = -1, first = 0, last = 0;
    const auto close_run = [&](int end_row) {
        if (run_top < 0) return;
        rects.push_back(PixelRect{first * kCellW, run_top * kCellH, (last - first) * kCellW,
                                  (end_row - run_top) * kCellH});
        run_top = -1;
    };
    for (int r = 0; r < TextCells::kRows; ++r) {
        const TextCells::Span s = cells.rows[static_cast<size_t>(r)];
        if (s.first >= s.last) {
            close_run(r);
            continue;
        }
        if (run_top < 0) {
            run_top = r;
            first = s.first;
            last = s.last;
        } else {
            first = std::min<int>(first, s.first);
            last = std::max<int>(last, s.last);
        }
    }
    // A run that reaches the last row has no empty row after it to close it.
    close_run(TextCells::kRows);
    return rects;
}

}  // namespace pc
