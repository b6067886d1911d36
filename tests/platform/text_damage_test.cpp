// Text pictures drawn cell by cell: TextFrame names the cells whose pixels
// change, and a MonitorView that redraws, converts and scales only those
// leaves the picture, and a window scaled from it, exactly as a whole redraw.
#include "platform/host/text_damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "platform/host/monitor_view.h"
#include "platform/host/picture_scale.h"
#include "tests/platform/bios_call.h"

namespace {

// Writes the character and then its attribute straight into text memory at B800:0000, with no BIOS
// call, so the cursor stays where it is. Column 5, row 3 is cell 245, at byte offset 490.
void PutCell(int col, int row, uint8_t ch, uint8_t attr) {
    uint8_t* cell = pc::LowMemory() + 0xB8000 + (row * 80 + col) * 2;
    cell[0] = ch;
    cell[1] = attr;
}

// BIOS function 02h takes the row in DH and the column in DL: column 6, row 4 is passed as 0406h.
void CursorTo(int col, int row) {
    Int10(0x0200, 0, 0, static_cast<uint16_t>(row << 8 | col));
}

// Reading 3DAh first makes the next write to 3C0h an index, whatever was written before. The index
// keeps bit 20h set, because without it the write would also blank the screen.
void Attr(uint8_t index, uint8_t value) {
    pc::PortIn(0x3DA);
    pc::PortOut(0x3C0, static_cast<uint8_t>(0x20 | index));
    pc::PortOut(0x3C0, value);
}

// The attribute controller's palette address source: off blanks the screen.
void PaletteSource(bool on) {
    pc::PortIn(0x3DA);
    // Writes an index and no data, so no palette register changes. The port is left waiting for
    // data, which is why the next user has to read 3DAh first, as Attr does.
    pc::PortOut(0x3C0, on ? 0x20 : 0x00);
}

// The index goes in once, then red, green and blue in that order through the same port. Each
// component has six bits, 0 to 63.
void DacColour(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    pc::PortOut(0x3C8, index);
    pc::PortOut(0x3C9, r);
    pc::PortOut(0x3C9, g);
    pc::PortOut(0x3C9, b);
}

// The cells a TextCells names, as "row:first-last" spans.
std::string Spans(const pc::TextCells& cells) {
    std::string s;
    for (int r = 0; r < pc::TextCells::kRows; ++r) {
        const pc::TextCells::Span span = cells.rows[static_cast<size_t>(r)];
        // A span's end is exclusive, so first equal to last means that nothing changed in the row.
        // "3:5-6" is column 5 alone.
        if (span.first >= span.last) continue;
        if (!s.empty()) s += ' ';
        s += std::to_string(r) + ':' + std::to_string(span.first) + '-' + std::to_string(span.last);
    }
    return s;
}

pc::TextFrame Capture() {
    pc::TextFrame f;
    f.Capture(pc::Vga(), pc::LowMemory(), pc::Vga().blink_phase(), pc::Vga().cursor_phase());
    return f;
}

std::string AllRows() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += (r ? " " : "") + std::to_string(r) + ":0-80";
    return s;
}

// Each case captures a frame, makes one change, captures again and compares the spans. Changes to
// a cell or the cursor name just the cells concerned. A palette register, the blink setting or a
// font glyph names the whole screen, even when no cell shows that colour or glyph.
TEST(TextFrame, NamesTheCellsWhosePixelsChange) {
    const std::string all = AllRows();
    const struct {
        const char* name;
        std::function<void()> change;
        std::string want;
    } cases[] = {
        {"nothing", [] {}, ""},
        {"a character", [] { PutCell(5, 3, 'x', 0x07); }, "3:5-6"},
        {"two on a row",
         [] {
             // A row has a single span, so columns 3 and 9 give 3-10, with the unchanged cells
             // between them included.
             PutCell(9, 2, 'a', 0x07);
             PutCell(3, 2, 'b', 0x07);
         },
         "2:3-10"},
        {"an attribute", [] { PutCell(79, 24, ' ', 0x17); }, "24:79-80"},
        {"the cursor moved", [] { CursorTo(6, 4); }, "0:0-1 4:6-7"},
        {"the cursor's phase", [] { pc::Vga().SetFramePhases(true, false); }, "0:0-1"},
        {"the cursor hidden", [] { Int10(0x0100, 0, 0x2000); }, "0:0-1"},
        {"the cursor's shape", [] { Int10(0x0100, 0, 0x0007); }, "0:0-1"},
        {"the blink phase, nothing blinks", [] { pc::Vga().SetFramePhases(false, true); }, ""},
        {"the blink phase, a cell blinks",
         [] {
             // The same character stands here before the change with attribute 0Eh; 8Eh adds the
             // blink bit, so the cell differs in its attribute as well as in the phase.
             PutCell(2, 7, 'B', 0x8E);
             pc::Vga().SetFramePhases(false, true);
         },
         "7:2-3"},
        {"a palette register", [] { Attr(1, 0x3F); }, all},
        {"blinking off", [] { Int10(0x1003, 0); }, all},
        {"a glyph of the font",
         [] { pc::LowMemory()[pc::Linear(pc::kVideoRomSeg, 'A' * 16)] ^= 1; }, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new boot and mode set for each case keep the cases independent and put the cursor at
        // the top left, which is the cell behind each "0:0-1" above.
        pc::BootTestMachine();
        Int10(0x0003);
        // The first argument is the blink phase, the second the cursor's. Both start on, so a case
        // that passes false flips exactly one of them.
        pc::Vga().SetFramePhases(true, true);
        PutCell(2, 7, 'B', 0x0E);
        const pc::TextFrame before = Capture();
        c.change();
        EXPECT_EQ(Spans(Capture().ChangedSince(before)), c.want);
    }
}

// The screen read from the display start, across the end of the 32 KiB
// window back to its start, as the adapter reads it.
TEST(TextFrame, AScreenThatRunsPastTheWindowsEndGoesOnAtItsStart) {
    pc::BootTestMachine();
    Int10(0x0003);
    pc::Vga().SetFramePhases(true, true);
    // Cell 0 at 7E00h of the window: the window's first byte is cell 256.
    pc::Vga().crtc.reg[0x0C] = 0x3F;
    // The start address counts words: 3F00h is byte 7E00h. The 200h bytes left before the window's
    // end hold cells 0 to 255, and cell 256 is row 3, column 16.
    pc::Vga().crtc.reg[0x0D] = 0x00;
    const pc::TextFrame before = Capture();
    pc::LowMemory()[0xB8000] = 'w';
    pc::LowMemory()[0xB8000 + 0x7E00 + 2 * 5] = 'x';
    EXPECT_EQ(Spans(Capture().ChangedSince(before)), "0:5-6 3:16-17");
}

// An empty frame has to differ in both directions, so that a first picture is drawn whole.
TEST(TextFrame, AFrameAgainstNothingIsEveryCell) {
    pc::BootTestMachine();
    Int10(0x0003);
    pc::TextFrame none;
    EXPECT_EQ(Spans(Capture().ChangedSince(none)), AllRows());
    EXPECT_EQ(Spans(none.ChangedSince(Capture())), AllRows());
}

// Rows 3 and 4 touch and share one rectangle over the columns of both, 5 to 70: 66 cells of 8
// pixels, two rows of 16. Row 10 stands apart and gets its own.
TEST(TextCellRects, OneRectangleForEachRunOfRows) {
    pc::TextCells cells;
    cells.Add(3 * 80 + 5);
    cells.Add(4 * 80 + 70);
    cells.Add(10 * 80 + 0);
    const std::vector<pc::PixelRect> rects = pc::TextCellRects(cells);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].x, 5 * 8);
    EXPECT_EQ(rects[0].y, 3 * 16);
    EXPECT_EQ(rects[0].w, 66 * 8);
    EXPECT_EQ(rects[0].h, 32);
    EXPECT_EQ(rects[1].x, 0);
    EXPECT_EQ(rects[1].y, 160);
    EXPECT_EQ(rects[1].w, 8);
    EXPECT_EQ(rects[1].h, 16);
    EXPECT_TRUE(pc::TextCellRects(pc::TextCells{}).empty());
}

// What a window holds: the picture as the rectangles of every Take left it,
// and its framebuffer of 1280 x 960 scaled rectangle by rectangle.
struct WindowCopy {
    std::vector<uint8_t> rgb;
    std::vector<uint32_t> framebuffer = std::vector<uint32_t>(kOutW * kOutH);
    pc::PictureScaler scaler;
    static constexpr int kOutW = 1280, kOutH = 960;

    // Copies and scales just the rectangles named, so a changed pixel that they miss stays stale
    // here and shows up when the test compares. The first call finds rgb empty and takes the whole
    // picture.
    void Take(const std::vector<uint8_t>& picture, int w, int h,
              const std::vector<pc::PixelRect>& changed) {
        if (rgb.size() != picture.size()) {
            rgb = picture;
            scaler.Scale(rgb.data(), w, h, framebuffer.data(), kOutW, kOutW, kOutH, {});
            return;
        }
        for (const pc::PixelRect& r : changed) {
            for (int y = r.y; y < r.y + r.h; ++y) {
                const size_t at = (static_cast<size_t>(y) * w + r.x) * 3;
                std::memcpy(&rgb[at], &picture[at], static_cast<size_t>(r.w) * 3);
            }
            // Scales from the new picture, not from the copy, whose later rectangles are not yet
            // up to date at this point.
            scaler.ScaleRect(picture.data(), w, h, r, framebuffer.data(), kOutW, kOutW, kOutH, {});
        }
    }
};

// The underlines an overlay draws, per cell, as the loader's terminal does.
uint8_t g_underlined[80 * 25];

void DrawMarks(const pc::VgaAdapter&, const uint8_t*, pc::MonitorPicture& picture) {
    for (int cell = 0; cell < 80 * 25; ++cell) {
        if (!g_underlined[cell]) continue;
        uint8_t* row =
            &picture.dac_index[static_cast<size_t>((cell / 80) * 16 + 14) * 640 + (cell % 80) * 8];
        std::memset(row, 0x3F, 8);
    }
}

// The steps run in order on one machine, view and window, so each starts from what the earlier
// ones left. After each, the picture and the scaled window must equal ones made from scratch.
TEST(MonitorView, CellsDrawnAgainOnlyWhereTheyChangedGiveTheWholeRedraw) {
    pc::BootTestMachine();
    Int10(0x0003);
    std::memset(g_underlined, 0, sizeof g_underlined);
    pc::Vga().SetFramePhases(true, true);
    pc::MonitorView view;
    view.SetOverlay(&DrawMarks);
    WindowCopy window;
    // Teletype output also advances the cursor, so one character touches two cells of 8 x 16 = 128
    // pixels: its own and the cursor's new one.
    const auto typed = [](const char* text) {
        for (const char* p = text; *p; ++p) Int10(static_cast<uint16_t>(0x0E00 | *p), 0x0007);
    };
    const struct {
        const char* name;
        std::function<void(pc::MonitorView&)> change;
        // The rectangles of the Take must be small: at most this many pixels.
        int most_pixels;
    } steps[] = {
        {"the first picture", [](pc::MonitorView&) {}, 640 * 400},
        {"a character typed", [&](pc::MonitorView&) { typed("w"); }, 2 * 128},
        {"a word typed", [&](pc::MonitorView&) { typed("hello"); }, 6 * 128},
        {"a new line", [&](pc::MonitorView&) { typed("\r\n"); }, 2 * 80 * 128},
        {"the cursor's phase", [](pc::MonitorView&) { pc::Vga().SetFramePhases(true, false); },
         128},
        {"the cursor back", [](pc::MonitorView&) { pc::Vga().SetFramePhases(true, true); }, 128},
        {"the cursor moved", [](pc::MonitorView&) { CursorTo(40, 20); }, 19 * 80 * 128},
        {"a blinking cell",
         [](pc::MonitorView&) {
             // Columns 10 and 12 share a row, so column 11 is redrawn too: hence three cells in
             // the limit. Both attributes have the blink bit, which the next step relies on.
             PutCell(10, 10, 'B', 0x9E);
             PutCell(12, 10, 'C', 0xCE);
         },
         3 * 128},
        {"the blink phase", [](pc::MonitorView&) { pc::Vga().SetFramePhases(false, true); },
         3 * 128},
        {"a colour", [](pc::MonitorView&) { PutCell(0, 1, 'h', 0x4F); }, 128},
        {"an underline",
         [](pc::MonitorView& v) {
             // The marks are not in video memory, so the view has to be told which cell to draw
             // again, both when a mark appears and when it goes.
             g_underlined[3 * 80 + 4] = 1;
             v.InvalidateCell(3 * 80 + 4);
         },
         128},
        {"an underline gone",
         [](pc::MonitorView& v) {
             g_underlined[3 * 80 + 4] = 0;
             v.InvalidateCell(3 * 80 + 4);
         },
         128},
        {"a scroll", [](pc::MonitorView&) { Int10(0x0601, 0x0700, 0x0000, 0x184F); }, 640 * 400},
        {"a palette register", [](pc::MonitorView&) { Attr(7, 0x3F); }, 640 * 400},
        {"a DAC colour", [](pc::MonitorView&) { DacColour(0x3F, 10, 20, 30); }, 640 * 400},
        {"nothing", [](pc::MonitorView&) {}, 0},
        {"the screen blanked", [](pc::MonitorView&) { PaletteSource(false); }, 640 * 400},
        {"the screen back", [](pc::MonitorView&) { PaletteSource(true); }, 640 * 400},
        {"a character after it", [&](pc::MonitorView&) { typed("!"); }, 2 * 128},
        {"redrawn whole", [](pc::MonitorView& v) { v.Invalidate(); }, 640 * 400},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(view);
        int w = 0, h = 0;
        const std::vector<uint8_t>& rgb = view.Take(w, h);
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 400);
        pc::MonitorPicture whole = pc::RenderMonitor(
            pc::Vga(), pc::LowMemory(), pc::Vga().blink_phase(), pc::Vga().cursor_phase());
        // RenderMonitor knows nothing of the overlay, so the reference picture needs the marks
        // drawn by hand before its indices become colours.
        if (!pc::Vga().graphics_mode()) DrawMarks(pc::Vga(), pc::LowMemory(), whole);
        const std::vector<uint8_t> want = pc::IndicesToRgb(pc::Vga(), whole);
        EXPECT_TRUE(rgb == want) << "the picture differs from a whole redraw";
        // The limit on the area keeps a view that redraws everything each time from passing: its
        // picture would be right, but "nothing" allows 0 pixels.
        int pixels = 0;
        for (const pc::PixelRect& r : view.Changed()) pixels += r.w * r.h;
        EXPECT_LE(pixels, step.most_pixels);
        // Must follow every Take of the view, since the window would otherwise miss that step's
        // rectangles.
        window.Take(rgb, w, h, view.Changed());
        EXPECT_TRUE(window.rgb == want) << "the window's copy differs from the picture";
        std::vector<uint32_t> scaled(window.framebuffer.size());
        // A new scaler, so that the reference owes nothing to earlier calls.
        pc::PictureScaler fresh;
        fresh.Scale(want.data(), w, h, scaled.data(), WindowCopy::kOutW, WindowCopy::kOutW,
                    WindowCopy::kOutH, {});
        EXPECT_TRUE(window.framebuffer == scaled) << "the window differs from a whole scale";
    }
}

}  // namespace
