// The screen the widget and input tests draw on: a fresh machine in mode
// 12h with the scripted input of fake_input.h, stand-in resource blocks
// whose pixels are easy to predict, and reads of the planes to check what
// was drawn and put back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "actions/settings.h"
#include "core/startup.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/regions.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "screens/task_screen.h"
#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "widgets/halves.h"

namespace screen_fixture {

// The colour of one pixel of the 640-pixel virtual screen.
inline uint8_t Pixel(int x, int y) {
    return pc::Vga().PixelAt(static_cast<uint32_t>(y * 80 + x / 8), 7 - x % 8);
}

// Puts a pattern into all four planes of lines y1..y2, so that a copy in the
// wrong plane or at the wrong place shows.
inline void ScribblePlanes(int y1, int y2) {
    for (int y = y1; y <= y2; ++y) {
        for (int b = 0; b < 80; ++b) {
            for (int p = 0; p < 4; ++p) {
                pc::Vga().plane(p)[static_cast<uint16_t>(y * 80 + b)] =
                    static_cast<uint8_t>((y * 7 + b * 13 + p * 61) ^ (p << 5));
            }
        }
    }
}

// A snapshot of the four planes, to prove that something was put back exactly.
inline std::vector<uint8_t> Planes() {
    std::vector<uint8_t> all;
    for (int p = 0; p < 4; ++p) {
        all.insert(all.end(), pc::Vga().plane(p), pc::Vga().plane(p) + 0x10000);
    }
    return all;
}

// Stand-ins for resource blocks 0 to 23, each allocated with its block's
// length: a font whose glyph rows are easy to predict, and images of 16 x 4
// pixels whose first 4 columns are the block's transparent colour and whose
// other 12 are the block's own colour (ImageColour).
inline uint8_t Glyph(uint8_t c, int row) {
    if (c == ' ') return 0;
    return static_cast<uint8_t>(((c + row * 37) & 0xFF) | 0x81);
}
constexpr int kImageWidth = 16, kImageHeight = 4, kImageClear = 4;
inline uint8_t ImageColour(int block) {
    static constexpr uint8_t colours[24] = {0, 1, 2, 9,  10, 11, 12, 5, 5, 5,  5,  5,
                                            5, 5, 5, 13, 5,  14, 5,  1, 9, 10, 11, 12};
    return colours[block];
}
inline uint8_t ImageTransparent(int block) {
    switch (block) {
        case 2:
            return 0;
        case 1:
        case 3:
        case 5:
        case 6:
        case 16:
            return 15;
        case 7:
        case 8:
        case 9:
        case 15:
            return 3;
        default:
            return 7;
    }
}
inline std::vector<std::vector<uint8_t>>& Blocks() {
    static std::vector<std::vector<uint8_t>> b(24);
    return b;
}
inline void LoadResources() {
    for (int k = 0; k < 24; ++k) {
        std::vector<uint8_t>& b = Blocks()[k];
        b.assign(BlockSizes[k], 0);
        if (k == 0) {
            for (int c = 0; c < 256; ++c) {
                for (int r = 0; r < 19; ++r) b[c * 19 + r] = Glyph(static_cast<uint8_t>(c), r);
            }
        } else {
            b[1] = kImageWidth;
            b[3] = kImageHeight;
            std::size_t at = 4;
            for (int row = 0; row < kImageHeight; ++row) {
                uint16_t clear = static_cast<uint16_t>(ImageTransparent(k) << 12 | kImageClear);
                uint16_t solid =
                    static_cast<uint16_t>(ImageColour(k) << 12 | (kImageWidth - kImageClear));
                for (uint16_t w : {clear, solid}) {
                    b[at++] = static_cast<uint8_t>(w >> 8);
                    b[at++] = static_cast<uint8_t>(w);
                }
            }
        }
        ResourceBlocks[k] = b.data();
    }
}
inline void UnloadResources() {
    for (int k = 0; k < 24; ++k) ResourceBlocks[k] = nullptr;
}

// True when text cells from (col, row) of the 19-pixel stand-in font show
// text with the highlight markup: '@' takes no cell and marks the next character.
inline ::testing::AssertionResult TextAt(int col, int row, std::string_view text, uint8_t paper,
                                         uint8_t ink, uint8_t mark) {
    int cell = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++cell) {
        uint8_t colour = ink;
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c == '@') {
            if (++i == text.size()) break;
            c = static_cast<uint8_t>(text[i]);
            colour = mark;
        }
        int x0 = (col - 1 + cell) * 8, y0 = (row - 1) * 19;
        for (int r = 0; r < 19; ++r) {
            for (int b = 0; b < 8; ++b) {
                uint8_t want = (Glyph(c, r) >> (7 - b) & 1) ? colour : paper;
                uint8_t got = Pixel(x0 + b, y0 + r);
                if (got != want) {
                    return ::testing::AssertionFailure()
                           << "cell " << cell << " ('" << char(c) << "') pixel (" << x0 + b << ","
                           << y0 + r << ") is " << int(got) << ", not " << int(want);
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A fresh machine in mode 12h with the input stand-ins (paced by polls), the
// stand-in resources, the screen font on block 0 and every program global
// these tests touch back at its start value. The mouse is present (reset by Mouse.Init) unless the
// test asks otherwise.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(true); }
    void TearDown() override {
        while (RegionDepth > 0) RestoreRegion();
        ZoneList.Done();
        UnloadResources();
        ScreenFont.InitGlyphs(nullptr, 16);
    }
    void Fresh(bool withMouse) {
        pc::BootTestMachine();
        pc::Registers r;
        r.ax = 0x0012;
        pc::Intr(0x10, r);
        pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, 0x12);
        fake_input::Install({}, withMouse);
        ZoneList.Done();
        ZoneList.Init();
        LoadResources();
        ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
        SettingsBlock = {1, 0, 1, 1};
        CurrentMenu = 1;
        TaskScreenActive = 0;
        LowerHalfShown = 0;
        LowerHalfWanted = 0;
        ShiftHeld = 0;
        RightButtonHeld = 0;
        DisplayStartX = DisplayStartY = 0;
        SavedKeyboardVector = pc::FarPtr{};
        ExtendedKey = 0;
        static_cast<PointerMouse&>(Mouse) = PointerMouse{};
        Mouse.Init();
    }
    // The pointer as the program sets it up for the main screen.
    void SetUpPointer() {
        ApplyPointerLimits();
        SelectPointerShape();
    }
};

}  // namespace screen_fixture
