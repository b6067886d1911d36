// What the monitor shows: RenderMonitor and IndicesToRgb on a machine whose
// modes were set by the video BIOS.
#include <gtest/gtest.h>

#include <array>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"

namespace pc {
extern const uint8_t kRomFont8x16[4096];
}

namespace {

using Rgb = std::array<int, 3>;

void SetMode(uint8_t mode) {
    pc::Registers r;
    r.ax = mode;
    pc::Intr(0x10, r);
}

void Crtc(uint8_t index, uint8_t value) {
    pc::PortOut(0x3D4, index);
    pc::PortOut(0x3D5, value);
}

void Attr(uint8_t index, uint8_t value) {
    pc::PortIn(0x3DA);
    pc::PortOut(0x3C0, static_cast<uint8_t>(0x20 | index));
    pc::PortOut(0x3C0, value);
}

// Colours all 640 pixels of a video memory line.
void PaintLine(int line, uint8_t colour) {
    for (int p = 0; p < 4; ++p)
        for (int b = 0; b < 80; ++b)
            pc::Vga().plane(p)[line * 80 + b] = (colour >> p & 1) ? 0xFF : 0x00;
}

struct Shown {
    pc::MonitorPicture pic;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * pic.width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Shown Show(bool blink = true, bool cursor = true) {
    Shown s;
    s.pic = pc::RenderMonitor(pc::Vga(), pc::LowMemory(), blink, cursor);
    s.rgb = pc::IndicesToRgb(pc::Vga(), s.pic);
    return s;
}

// The 16 colours the BIOS gives mode 12h and mode 03h, in 8-bit RGB.
constexpr Rgb kStandard[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

TEST(RenderMonitor, GraphicsShowsTheStandardColours) {
    pc::BootTestMachine();
    SetMode(0x12);
    for (int c = 0; c < 16; ++c) PaintLine(c, static_cast<uint8_t>(c));
    const Shown s = Show();
    ASSERT_EQ(s.pic.width, 640);
    ASSERT_EQ(s.pic.height, 480);
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(testing::Message() << "colour " << c);
        EXPECT_EQ(s.At(0, c), kStandard[c]);
        EXPECT_EQ(s.At(639, c), kStandard[c]);
    }
}

TEST(RenderMonitor, GraphicsFollowsTheStartAddress) {
    pc::BootTestMachine();
    SetMode(0x12);
    PaintLine(0, 1);
    PaintLine(279, 2);
    PaintLine(280, 4);
    PaintLine(759, 14);
    struct Case {
        int start_line;
        int y;
        int colour;
    } cases[] = {{0, 0, 1}, {0, 279, 2}, {0, 280, 4}, {280, 0, 4}, {280, 479, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start line " << c.start_line << ", y " << c.y);
        const uint16_t start = static_cast<uint16_t>(c.start_line * 80);
        Crtc(0x0C, static_cast<uint8_t>(start >> 8));
        Crtc(0x0D, static_cast<uint8_t>(start));
        EXPECT_EQ(Show().At(320, c.y), kStandard[c.colour]);
    }
}

TEST(RenderMonitor, GraphicsPixelPanningShiftsTheLine) {
    pc::BootTestMachine();
    SetMode(0x12);
    // Byte 1 of line 0: only its leftmost pixel (x = 8) has colour 15.
    for (int p = 0; p < 4; ++p) pc::Vga().plane(p)[1] = 0x80;
    EXPECT_EQ(Show().At(8, 0), kStandard[15]);
    Attr(0x13, 3);
    const Shown s = Show();
    EXPECT_EQ(s.At(5, 0), kStandard[15]);
    EXPECT_EQ(s.At(8, 0), kStandard[0]);
}

TEST(RenderMonitor, PlaneEnableAndPaletteSource) {
    pc::BootTestMachine();
    SetMode(0x12);
    PaintLine(0, 13);  // planes 0, 2, 3
    Attr(0x12, 0x05);  // planes 0 and 2: colour 5
    EXPECT_EQ(Show().At(0, 0), kStandard[5]);
    Attr(0x12, 0x00);
    EXPECT_EQ(Show().At(0, 0), kStandard[0]);
    Attr(0x12, 0x0F);
    // Palette address source off: the screen shows the overscan colour.
    Attr(0x11, 0x04);
    pc::PortIn(0x3DA);
    pc::PortOut(0x3C0, 0x00);
    const Shown s = Show();
    EXPECT_EQ(s.At(0, 0), kStandard[4]);
    EXPECT_EQ(s.At(600, 400), kStandard[4]);
}

TEST(RenderMonitor, ColourSelectSuppliesHighDacBits) {
    pc::BootTestMachine();
    SetMode(0x12);
    PaintLine(0, 1);
    pc::Vga().dac.colour[0x41] = {10, 20, 30};
    pc::Vga().dac.colour[0x61] = {30, 20, 10};
    Attr(0x14, 0x04);  // bits 7-6 of the DAC index: 01
    EXPECT_EQ(Show().pic.dac_index[0], 0x41);
    Attr(0x10, 0x81);  // P5-4 select: bits 5-4 from colour select bits 1-0
    Attr(0x14, 0x06);
    EXPECT_EQ(Show().pic.dac_index[0], 0x61);
}

TEST(RenderMonitor, DacScaleAndPelMask) {
    pc::BootTestMachine();
    SetMode(0x12);
    PaintLine(0, 3);
    pc::Vga().dac.colour[3] = {63, 21, 1};
    EXPECT_EQ(Show().At(0, 0), (Rgb{255, 85, 4}));
    pc::PortOut(0x3C6, 0x01);  // colour 3 now reads DAC register 1
    EXPECT_EQ(Show().At(0, 0), kStandard[1]);
}

// Text mode: the glyph pixels of the ROM font in the cell's colours.
void ExpectGlyph(const Shown& s, int col, int row, uint8_t ch, const Rgb& fg, const Rgb& bg) {
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool on = pc::kRomFont8x16[ch * 16 + y] & (0x80 >> x);
            SCOPED_TRACE(testing::Message() << "glyph pixel " << x << "," << y);
            ASSERT_EQ(s.At(col * 8 + x, row * 16 + y), on ? fg : bg);
        }
}

void PutCell(int col, int row, uint8_t ch, uint8_t attr) {
    pc::SetMemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2), ch);
    pc::SetMemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2 + 1), attr);
}

TEST(RenderMonitor, TextCellsUseTheRomFontAndAttributes) {
    pc::BootTestMachine();
    PutCell(0, 0, 'A', 0x1E);
    PutCell(79, 24, 0xDB, 0x4F);
    PutCell(10, 5, 0x01, 0x70);
    const Shown s = Show(true, false);  // the cursor sits on cell 0
    ASSERT_EQ(s.pic.width, 640);
    ASSERT_EQ(s.pic.height, 400);
    ExpectGlyph(s, 0, 0, 'A', kStandard[14], kStandard[1]);
    ExpectGlyph(s, 79, 24, 0xDB, kStandard[15], kStandard[4]);
    ExpectGlyph(s, 10, 5, 0x01, kStandard[0], kStandard[7]);
    // A blank cell of the cleared screen: grey on black, no pixels.
    ExpectGlyph(s, 40, 12, ' ', kStandard[7], kStandard[0]);
}

TEST(RenderMonitor, TextBlinkOrBrightBackground) {
    pc::BootTestMachine();
    PutCell(3, 3, 'B', 0xCE);  // blink bit, background 4 (or 12), colour 14
    ExpectGlyph(Show(true), 3, 3, 'B', kStandard[14], kStandard[4]);
    // Blinking phase off: only the background shows.
    ExpectGlyph(Show(false), 3, 3, ' ', kStandard[14], kStandard[4]);
    pc::Registers r;
    r.ax = 0x1003;
    r.bx = 0;  // intensity
    pc::Intr(0x10, r);
    ExpectGlyph(Show(false), 3, 3, 'B', kStandard[14], kStandard[12]);
}

TEST(RenderMonitor, TextCursorFollowsTheBiosPosition) {
    pc::BootTestMachine();
    PutCell(6, 4, 'x', 0x02);
    pc::Registers r;
    r.ax = 0x0200;
    r.dx = 0x0406;  // row 4, column 6
    pc::Intr(0x10, r);
    const Shown on = Show(true, true);
    const Shown off = Show(true, false);
    for (int y = 0; y < 16; ++y) {
        SCOPED_TRACE(testing::Message() << "scan line " << y);
        const bool glyph = pc::kRomFont8x16['x' * 16 + y] & 0x80;
        // The cursor covers scan lines 13 and 14 in the cell's colour.
        const bool cursor = y == 13 || y == 14;
        EXPECT_EQ(on.At(48, 64 + y), (glyph || cursor) ? kStandard[2] : kStandard[0]);
        EXPECT_EQ(off.At(48, 64 + y), glyph ? kStandard[2] : kStandard[0]);
    }
    // CRTC 0Ah bit 5 hides the cursor.
    r.ax = 0x0100;
    r.cx = 0x2000;
    pc::Intr(0x10, r);
    EXPECT_EQ(Show(true, true).At(48, 64 + 13), kStandard[0]);
}

TEST(RenderMonitor, TextStartAddressScrollsTheScreen) {
    pc::BootTestMachine();
    PutCell(0, 1, 0xDB, 0x0C);
    Crtc(0x0C, 0);
    Crtc(0x0D, 80);  // one row of cells
    EXPECT_EQ(Show().At(0, 0), kStandard[12]);
}

TEST(RenderVirtualScreen, ShowsAll760LinesWhateverTheDisplay) {
    pc::BootTestMachine();
    SetMode(0x12);
    PaintLine(759, 9);
    Attr(0x12, 0x00);  // hidden display
    Crtc(0x0C, 0x57);  // display start elsewhere
    const pc::MonitorPicture pic = pc::RenderVirtualScreen(pc::Vga());
    ASSERT_EQ(pic.height, 760);
    const auto rgb = pc::IndicesToRgb(pc::Vga(), pic);
    const size_t i = (759u * 640 + 100) * 3;
    EXPECT_EQ((Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}), kStandard[9]);
}

}  // namespace
