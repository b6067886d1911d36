// Palettes and display blanking, checked on the picture the monitor shows.
#include "graphics/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"

namespace {

using Rgb = std::array<int, 3>;

// 6-bit DAC values as the monitor shows them in 8 bits.
Rgb Shown(int r, int g, int b) {
    // Integer division drops the fraction: 63 gives 255, 42 gives 170, 21 gives 85, and 35 gives
    // 141.
    return {r * 255 / 63, g * 255 / 63, b * 255 / 63};
}

// The picture is rendered anew from the adapter's current state on each call, so a palette or
// blanking change shows up even when no pixel was redrawn.
std::vector<uint8_t> Present() {
    const pc::MonitorPicture pic = pc::RenderMonitor(pc::Vga(), pc::LowMemory(), true, true);
    return pc::IndicesToRgb(pc::Vga(), pic);
}

Rgb At(const std::vector<uint8_t>& rgb, int x, int y) {
    // Three bytes per pixel, 640 pixels per line: pixel (333, 100) starts at byte (64000 + 333) *
    // 3 = 192999.
    const size_t i = (static_cast<size_t>(y) * 640 + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// Mode 12h with line y in colour y % 16 for lines 0 to 479.
void DrawStripes() {
    // AH = 0 sets a video mode and AL = 12h selects 640 x 480 in 16 colours.
    pc::Registers r;
    r.ax = 0x0012;
    pc::Intr(0x10, r);
    for (int y = 0; y < 480; ++y)
        for (int p = 0; p < 4; ++p)
            std::memset(pc::Vga().plane(p) + y * 80, ((y % 16) >> p & 1) ? 0xFF : 0x00, 80);
    // The memset calls write past the adapter's own logic, so the change has to be reported by
    // hand.
    pc::Vga().NoteChange();
}

std::vector<uint8_t> Planes() {
    std::vector<uint8_t> all;
    for (int p = 0; p < 4; ++p)
        all.insert(all.end(), pc::Vga().plane(p), pc::Vga().plane(p) + pc::VgaAdapter::kPlaneSize);
    return all;
}

class PaletteTest : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        // Entry 6 of the global menu palette is overwritten by a test. Saving it here and
        // restoring it in TearDown also covers a test that an assertion ends early.
        std::memcpy(saved_, MenuPalette[6], 3);
    }
    void TearDown() override { std::memcpy(MenuPalette[6], saved_, 3); }

    uint8_t saved_[3];
};

TEST_F(PaletteTest, HiddenDisplayIsBlackAndShowRevealsAtOnce) {
    DrawStripes();
    LoadPalette(MenuPalette);
    const std::vector<uint8_t> before = Present();
    HideDisplay();
    // Drawing goes on unseen: line 100 becomes colour 15.
    for (int p = 0; p < 4; ++p) std::memset(pc::Vga().plane(p) + 100 * 80, 0xFF, 80);
    pc::Vga().NoteChange();
    const std::vector<uint8_t> planes = Planes();
    const std::vector<uint8_t> hidden = Present();
    // An assertion stops at the first lit byte instead of reporting up to 921600 of them.
    for (size_t i = 0; i < hidden.size(); ++i) ASSERT_EQ(hidden[i], 0) << "byte " << i;
    EXPECT_EQ(Planes(), planes);  // blanking leaves video memory alone
    ShowDisplay();
    // One call shows the whole new picture.
    const std::vector<uint8_t> after = Present();
    for (int y = 0; y < 480; ++y)
        for (int x : {0, 333, 639}) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            ASSERT_EQ(At(after, x, y), y == 100 ? Shown(63, 63, 63) : At(before, x, y));
        }
}

TEST_F(PaletteTest, LoadPaletteMakesIndexSelectDacRegister) {
    DrawStripes();
    LoadPalette(StandardPalette);
    // With the registers set to their own numbers, a pixel value selects the DAC entry of the same
    // number. A standard VGA BIOS instead maps colour 6 to entry 14h.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::Vga().attr.palette[i], i) << "register " << i;
    const std::vector<uint8_t> rgb = Present();
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(testing::Message() << "colour " << c);
        const auto& e = StandardPalette[c];
        // Line c holds colour c, so the line number doubles as the colour index.
        EXPECT_EQ(At(rgb, 100, c), Shown(e[0], e[1], e[2]));
    }
}

TEST_F(PaletteTest, MenuColourChangesWithoutRedrawing) {
    DrawStripes();
    std::memcpy(MenuPalette[6], MenuColours[1].Rgb, 3);
    LoadPalette(MenuPalette);
    EXPECT_EQ(At(Present(), 10, 6), Shown(63, 35, 35));
    const std::vector<uint8_t> planes = Planes();
    // Menu Two: the same pixels of colour 6, nothing drawn again.
    std::memcpy(MenuPalette[6], MenuColours[0].Rgb, 3);
    LoadPalette(MenuPalette);
    const std::vector<uint8_t> rgb = Present();
    EXPECT_EQ(Planes(), planes);
    for (int y = 6; y < 480; y += 16) ASSERT_EQ(At(rgb, 320, y), Shown(0, 42, 42)) << "line " << y;
    EXPECT_EQ(At(rgb, 320, 7), Shown(42, 42, 42));  // other colours stay
}

TEST_F(PaletteTest, IntroAndMenuColours) {
    DrawStripes();
    struct Case {
        const PaletteTable* table;
        int colour;
        Rgb expect;
    } cases[] = {
        {&IntroPalette, 2, Shown(63, 63, 63)},  {&IntroPalette, 6, Shown(0, 0, 0)},
        {&IntroPalette, 10, Shown(21, 63, 21)}, {&MenuPalette, 10, Shown(63, 42, 42)},
        {&MenuPalette, 2, Shown(0, 42, 0)},     {&StandardPalette, 6, Shown(42, 21, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.colour);
        LoadPalette(*c.table);
        // The stripes are drawn once. Only the palette differs between cases.
        EXPECT_EQ(At(Present(), 0, c.colour), c.expect);
    }
}

TEST_F(PaletteTest, MenuColoursAreLengthPrefixed) {
    EXPECT_EQ(MenuColours[0].Length, 3);
    EXPECT_EQ(MenuColours[1].Length, 3);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Rgb{MenuColours[0].Rgb[0], MenuColours[0].Rgb[1], MenuColours[0].Rgb[2]}),
              (Rgb{0, 42, 42}));
    EXPECT_EQ((Rgb{MenuColours[1].Rgb[0], MenuColours[1].Rgb[1], MenuColours[1].Rgb[2]}),
              (Rgb{63, 35, 35}));
}

}  // namespace
