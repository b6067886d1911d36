/*
 * Checks on the simulated VGA's four planes that screen areas and the mouse pointer's background
 * come back byte for byte. SaveRegion pushes a copy of an area on RegionStack and RestoreRegion
 * pops the newest one, so calls must pair up inner first. The pointer keeps one background of its
 * own in video memory at F000h: DrawPointer fills it, ErasePointer puts it back, and TrackPointer
 * redraws only when its movement test fires.
 */
#include "graphics/regions.h"

#include <gtest/gtest.h>

#include "platform/dos/runtime.h"
#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "tests/support/screen_fixture.h"
#include "widgets/halves.h"

namespace {

using fake_input::MoveTo;
using screen_fixture::Pixel;

class RegionsTest : public screen_fixture::ScreenTest {
  protected:
    uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
    // Writes straight into the plane arrays, so painting neither depends on nor disturbs the VGA
    // registers that the tests check. Both corners are included. Bit 7 is the leftmost pixel: x =
    // 10 is byte 1, mask 20h.
    void Paint(const Rect& r, uint8_t colour) {
        for (int p = 0; p < 4; ++p) {
            for (int y = r.Y1; y <= r.Y2; ++y) {
                for (int x = r.X1; x <= r.X2; ++x) {
                    uint8_t& b = pc::Vga().plane(p)[static_cast<uint16_t>(y * 80 + x / 8)];
                    uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
                    b = static_cast<uint8_t>((colour >> p & 1) ? (b | bit) : (b & ~bit));
                }
            }
        }
    }
};

TEST_F(RegionsTest, BlockLayoutOfASmallRegion) {
    screen_fixture::ScribblePlanes(0, 20);
    uint32_t heap = pc::HeapInUse();
    SaveRegion(Rect{9, 10, 14, 11});
    ASSERT_EQ(RegionDepth, 1);
    const uint8_t* entry = RegionStack[1];
    // 2 bytes of length, a 6-byte header and 2 lines * 4 planes * 1 byte make 18. The length word
    // lies just below the address kept in RegionStack.
    EXPECT_EQ(pc::HeapInUse() - heap, 18u);
    EXPECT_EQ(Word(entry - 2), 16);       // length - 2
    EXPECT_EQ(Word(entry), 10 * 80 + 1);  // screen offset
    EXPECT_EQ(Word(entry + 2), 1);        // bytes per line and plane
    EXPECT_EQ(Word(entry + 4), 2);        // lines
    for (int line = 0; line < 2; ++line) {
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(entry[6 + line * 4 + p], pc::Vga().plane(p)[(10 + line) * 80 + 1])
                << "line " << line << " plane " << p;
        }
    }
    RestoreRegion();
    EXPECT_EQ(RegionDepth, 0);
    EXPECT_EQ(RegionStack[1], nullptr);
    EXPECT_EQ(pc::HeapInUse(), heap);
}

TEST_F(RegionsTest, AreaWidensToWholeBytes) {
    screen_fixture::ScribblePlanes(0, 2);
    // Pixels 5 to 17 touch bytes 0 to 2, so three bytes per plane are kept, all of plane 0 before
    // plane 1.
    SaveRegion(Rect{5, 0, 17, 0});
    const uint8_t* entry = RegionStack[1];
    EXPECT_EQ(Word(entry), 0);
    EXPECT_EQ(Word(entry + 2), 3);
    EXPECT_EQ(Word(entry + 4), 1);
    for (int p = 0; p < 4; ++p) {
        for (int b = 0; b < 3; ++b) EXPECT_EQ(entry[6 + p * 3 + b], pc::Vga().plane(p)[b]);
    }
    // Pixels 0..23 come back, pixel 24 keeps what was drawn after the save.
    Paint(Rect{0, 0, 24, 0}, 9);
    RestoreRegion();
    EXPECT_NE(Pixel(0, 0), 9);
    EXPECT_EQ(Pixel(24, 0), 9);
}

TEST_F(RegionsTest, NestedRegionsComeBackInnerFirst) {
    screen_fixture::ScribblePlanes(0, 759);
    const auto original = screen_fixture::Planes();
    const Rect outer{140, 163, 500, 349}, inner{200, 200, 300, 260};
    SaveRegion(outer);
    Paint(outer, 6);
    // The first restore must lead back to this picture and not to the original, because the inner
    // area was saved from the painted outer one.
    const auto withOuter = screen_fixture::Planes();
    SaveRegion(inner);
    Paint(inner, 3);
    RestoreRegion();
    EXPECT_EQ(screen_fixture::Planes(), withOuter);
    RestoreRegion();
    EXPECT_EQ(screen_fixture::Planes(), original);
    // Restoring leaves all four planes enabled for writing and plane 0 selected for reading.
    EXPECT_EQ(pc::Vga().seq.map_mask, 0x0F);
    EXPECT_EQ(pc::Vga().gc.read_map, 0);
    RestoreRegion();  // empty stack: nothing happens
    EXPECT_EQ(screen_fixture::Planes(), original);
}

TEST_F(RegionsTest, RestoreIgnoresTheShownHalf) {
    screen_fixture::ScribblePlanes(440, 640);
    const auto original = screen_fixture::Planes();
    SaveRegion(Rect{140, 448, 500, 604});
    SetDisplayStart(0, 280, 80);
    Paint(Rect{140, 448, 500, 604}, 6);
    RestoreRegion();
    EXPECT_EQ(screen_fixture::Planes(), original);
}

TEST_F(RegionsTest, MoreThanTwentyFourSavesStillPairUp) {
    screen_fixture::ScribblePlanes(0, 40);
    const auto original = screen_fixture::Planes();
    uint32_t heap = pc::HeapInUse();
    for (int i = 0; i < 26; ++i) {
        // Each area is 8 pixels wide and starts on a byte boundary, so area i owns exactly byte
        // column i and no restore touches a neighbour.
        SaveRegion(Rect{static_cast<uint16_t>(i * 8), 0, static_cast<uint16_t>(i * 8 + 7), 9});
        Paint(Rect{static_cast<uint16_t>(i * 8), 0, static_cast<uint16_t>(i * 8 + 7), 9}, 5);
    }
    // The depth goes on counting past the 24 entries of the stack. That way the first two restores
    // answer the two saves that kept nothing, and the next 24 reach the right blocks.
    EXPECT_EQ(RegionDepth, 26);
    for (int i = 0; i < 26; ++i) RestoreRegion();
    EXPECT_EQ(RegionDepth, 0);
    EXPECT_EQ(pc::HeapInUse(), heap);
    // The 24 that fit in the stack are back; the two beyond it stay painted.
    for (int i = 0; i < 24; ++i) {
        for (int p = 0; p < 4; ++p) ASSERT_EQ(pc::Vga().plane(p)[i], original[p * 0x10000 + i]);
    }
    EXPECT_EQ(Pixel(24 * 8, 0), 5);
    EXPECT_EQ(Pixel(25 * 8, 0), 5);
}

class PointerTest : public screen_fixture::ScreenTest {
  protected:
    void SetUp() override {
        screen_fixture::ScreenTest::SetUp();
        SettingsBlock.ArrowMouse = 0;
        SetUpPointer();
    }
};

TEST_F(PointerTest, DefaultPointerSitsAtTheHotSpotAndErasesExactly) {
    screen_fixture::ScribblePlanes(150, 250);
    const auto before = screen_fixture::Planes();
    Mouse.SetPosition(100, 200);
    Mouse.DrawPointer();
    EXPECT_EQ(Mouse.x, 100);
    EXPECT_EQ(Mouse.y, 200);
    // The image's top left corner is the hot spot less (14, 13), here (86, 187), and 86 / 8 is
    // byte 10.
    EXPECT_EQ(Mouse.savedOffset, 187 * 80 + 10);
    EXPECT_EQ(Mouse.rowBytes, screen_fixture::kImageWidth / 8 + 2);
    // Columns 4 to 15 of the image are its colour (the first four are transparent).
    const uint8_t colour = screen_fixture::ImageColour(1);
    for (int row = 0; row < screen_fixture::kImageHeight; ++row) {
        for (int col = screen_fixture::kImageClear; col < screen_fixture::kImageWidth; ++col) {
            EXPECT_EQ(Pixel(86 + col, 187 + row), colour) << col << "," << row;
        }
    }
    // The background lies in the buffer at A000:F000, row after row.
    for (int row = 0; row < screen_fixture::kImageHeight; ++row) {
        for (int b = 0; b < Mouse.rowBytes; ++b) {
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(pc::Vga().plane(p)[0xF000 + row * Mouse.rowBytes + b],
                          before[p * 0x10000 + Mouse.savedOffset + row * 80 + b]);
            }
        }
    }
    EXPECT_TRUE(pc::InterruptsEnabled());
    EXPECT_EQ(pc::Vga().gc.write_mode(), 0);
    Mouse.ErasePointer();
    auto after = screen_fixture::Planes();
    // Everything but the buffer itself is as it was.
    for (int p = 0; p < 4; ++p) {
        // Erasing leaves the saved bytes in the buffer, so each plane is zeroed from F000h to its
        // end in both copies.
        std::fill(after.begin() + p * 0x10000 + 0xF000, after.begin() + (p + 1) * 0x10000, 0);
    }
    auto expected = before;
    for (int p = 0; p < 4; ++p) {
        std::fill(expected.begin() + p * 0x10000 + 0xF000, expected.begin() + (p + 1) * 0x10000, 0);
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(pc::Vga().gc.write_mode(), 0);
}

TEST_F(PointerTest, TransparentColumnsKeepTheBackground) {
    screen_fixture::ScribblePlanes(150, 250);
    Mouse.SetPosition(100, 200);
    uint8_t under[screen_fixture::kImageClear];
    for (int c = 0; c < screen_fixture::kImageClear; ++c) under[c] = Pixel(86 + c, 188);
    Mouse.DrawPointer();
    for (int c = 0; c < screen_fixture::kImageClear; ++c) EXPECT_EQ(Pixel(86 + c, 188), under[c]);
    Mouse.ErasePointer();
}

TEST_F(PointerTest, TrackPointerRedrawsOnlyWhenTheSumChanges) {
    // What counts is x + y against the drawn position's 200. (101, 99) and (90, 110) also sum to
    // 200 and leave the pointer where it was, while (101, 100) gives 201 and (50, 50) gives 100.
    struct Case {
        int x, y;
        bool redraw;
    } cases[] = {{101, 99, false}, {101, 100, true}, {90, 110, false}, {50, 50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Mouse.SetPosition(100, 100);
        Mouse.DrawPointer();
        Mouse.SetPosition(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y));
        Mouse.TrackPointer();
        EXPECT_EQ(Mouse.x, c.redraw ? c.x : 100);
        EXPECT_EQ(Mouse.y, c.redraw ? c.y : 100);
        // For (101, 100) the offset is 87 * 80 + 87 / 8 = 6970, the same as without a redraw, so
        // there only the check of x tells the two apart. (50, 50) gives 37 * 80 + 4 = 2964.
        EXPECT_EQ(Mouse.savedOffset, c.redraw ? (c.y - 13) * 80 + (c.x - 14) / 8 : 87 * 80 + 10);
        Mouse.ErasePointer();
    }
}

TEST_F(PointerTest, NoMouseNoPointer) {
    // Starts over without a mouse, so the pointer calls below must leave the planes alone.
    Fresh(false);
    SetUpPointer();
    screen_fixture::ScribblePlanes(0, 759);
    const auto before = screen_fixture::Planes();
    Mouse.DrawPointer();
    Mouse.TrackPointer();
    Mouse.ErasePointer();
    EXPECT_EQ(screen_fixture::Planes(), before);
    EXPECT_EQ(Mouse.imageHeight, 0);  // SetupPointer did nothing either
    EXPECT_EQ(Mouse.image, ResourceBlocks[1]);
}

}  // namespace
