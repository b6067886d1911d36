/*
 * Draws with the graphics primitives on an emulated VGA adapter and compares the pixels read back
 * with sets, predicates or colours worked out in the tests. The fixture boots the machine and
 * resets the drawing globals before a test; the test then fills the planes with a known
 * background, draws, and looks both at the pixels that must change and at neighbours that must
 * not. The raster operation, the screen size, the resource blocks and the interrupt vectors are
 * global, so a test that changes one of them puts it back. Later tests cover screen measuring and
 * the display start, and a disabled one renders a gallery to PNG files.
 */
#include "graphics/draw.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "graphics/font.h"
#include "graphics/panels.h"
#include "graphics/resources.h"
#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/dos/runtime.h"
#include "platform/host/screenshot.h"
#include "tests/graphics/drawing_probe.h"

namespace {

using namespace drawing_probe;

// Shared fixture. Tests may count on mode 12h registers, the replace operation and a 640 x 480
// screen when their body starts, but they set the plane contents themselves.
class DrawTest : public ::testing::Test {
  protected:
    // The machine must be booted first, since the register set-up acts on it. The screen size is
    // set by hand because MeasureScreen is not called here, and ClearScreen depends on the height.
    void SetUp() override {
        pc::BootTestMachine();
        EnterMode12Registers();
        SetRasterOp(0);
        ScreenHeight = 480;
        ScreenWidth = 640;
    }
    // Runs even after a failed ASSERT has left the test body early, so an operation such as XOR
    // does not leak into whatever runs next.
    void TearDown() override { SetRasterOp(0); }
};

// The pixels of line y between x 0 and 79 that have the given colour.
std::set<int> PixelsOfColour(int y, uint8_t colour, int from = 0, int to = 80) {
    // The span is half open: x equal to `to` is not looked at, so a stray pixel further right
    // needs a wider span to be noticed.
    std::set<int> xs;
    for (int x = from; x < to; ++x) {
        if (Pixel(x, y) == colour) xs.insert(x);
    }
    return xs;
}

// Unlike the span of PixelsOfColour, `last` is included when the step lands on it: Range(0, 14, 2)
// is 0, 2, 4 and so on up to 14.
std::set<int> Range(int first, int last, int step = 1) {
    std::set<int> s;
    for (int x = first; x <= last; x += step) s.insert(x);
    return s;
}

// The cases vary how a span meets the 8-pixel bytes, because partial bytes at either end need a
// mask. Bit 7 of the pattern is the leftmost pixel of a byte: 0Fh over x 8 to 15 colours 12 to 15,
// and 55h over x 2 to 31 colours the odd ones.
TEST_F(DrawTest, HLineColoursExactlyThePatternPixelsOfItsSpan) {
    struct Case {
        uint16_t x, length;
        uint8_t pattern;
        std::set<int> pixels;
    } cases[] = {
        {5, 2, 0xFF, {5, 6}},
        {0, 16, 0xAA, Range(0, 14, 2)},
        {3, 10, 0xFF, Range(3, 12)},  // first and last byte, no whole byte
        {6, 20, 0xFF, Range(6, 25)},  // first, one whole, last
        {0, 8, 0xFF, Range(0, 7)},    // exactly one whole byte
        {8, 8, 0x0F, Range(12, 15)},  // the pattern is aligned to the byte grid
        {9, 0, 0xFF, {}},             // length 0 changes nothing
        {2, 30, 0x55, {3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " length " << c.length << " pattern "
                                        << std::hex << int(c.pattern));
        FillPlanes(0);
        BeginDraw();
        // The bare line primitives are called between BeginDraw and EndDraw, whereas FrameRect and
        // FillRect are called on their own in the tests below.
        DrawHLine(c.x, 3, c.length, 5, c.pattern);
        EndDraw();
        EXPECT_EQ(PixelsOfColour(3, 5), c.pixels);
        EXPECT_TRUE(PixelsOfColour(2, 5).empty());
        EXPECT_TRUE(PixelsOfColour(4, 5).empty());
        ExpectDefaultState();
    }
}

TEST_F(DrawTest, HLinePastTheRightEdgeGoesOnAtTheLeftOfTheNextLine) {
    FillPlanes(0);
    BeginDraw();
    DrawHLine(637, 3, 6, 9, 0xFF);
    EndDraw();
    EXPECT_EQ(PixelsOfColour(3, 9, 600, 640), Range(637, 639));
    EXPECT_EQ(PixelsOfColour(4, 9), Range(0, 2));
}

// Old colour 5 and new colour 3 give a different result for each operation: replace 3, AND 1, OR
// 7, XOR 6. A mix-up between two operations therefore cannot pass.
TEST_F(DrawTest, RasterOpCombinesWithTheOldPixels) {
    struct Case {
        uint8_t op, expect;
    } cases[] = {{0, 0x3}, {1, 0x5 & 0x3}, {2, 0x5 | 0x3}, {3, 0x5 ^ 0x3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << int(c.op));
        FillPlanes(0x5);
        SetRasterOp(c.op);
        // The global keeps the operation already shifted to bits 3 and 4, where the VGA data
        // rotate register expects it, so operation 3 is held as 24.
        EXPECT_EQ(RasterOp, c.op * 8);
        FrameRect(Rect{10, 10, 20, 10}, 0x3);
        EXPECT_EQ(Pixel(15, 10), c.expect);
        EXPECT_EQ(Pixel(21, 10), 0x5);
        ExpectDefaultState();
    }
}

// Length 5 from y 4 ends at y 8, inclusive. The scan covers the whole byte that holds x 13 and the
// one after it, so a wrong bit mask shows up as extra pixels.
TEST_F(DrawTest, VLineColoursOneColumnAndClearsSetReset) {
    FillPlanes(0);
    BeginDraw();
    DrawVLine(13, 4, 5, 12);
    EndDraw();
    for (int y = 0; y < 12; ++y) {
        for (int x = 8; x < 24; ++x) {
            const bool on = x == 13 && y >= 4 && y <= 8;
            EXPECT_EQ(Pixel(x, y), on ? 12 : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(pc::Vga().gc.set_reset, 0);
}

// The outline of the rectangle with corners (ax, ay) and (bx, by) in any order.
bool OnOutline(int x, int y, const Rect& r) {
    // Sorting the corners first makes the test independent of their order. Both corners belong to
    // the rectangle, so equal corners still give one pixel.
    const int x1 = std::min(r.X1, r.X2), x2 = std::max(r.X1, r.X2);
    const int y1 = std::min(r.Y1, r.Y2), y2 = std::max(r.Y1, r.Y2);
    if (x < x1 || x > x2 || y < y1 || y > y2) return false;
    return x == x1 || x == x2 || y == y1 || y == y2;
}

// Used by both outline tests. New entries must stay within x 0 to 31 and y 0 to 15, the area those
// tests scan.
const Rect kOutlines[] = {
    {2, 3, 12, 9}, {12, 9, 2, 3}, {12, 3, 2, 9}, {2, 9, 12, 3},  // corners in every order
    {4, 5, 20, 5}, {20, 5, 4, 5},                                // one pixel high
    {7, 2, 7, 11}, {7, 11, 7, 2},                                // one pixel wide
    {9, 9, 9, 9},                                                // one pixel
    {3, 4, 4, 5},                                                // 2 x 2
};

TEST_F(DrawTest, FrameRectDrawsTheOutlineWhateverTheCornerOrder) {
    for (const Rect& r : kOutlines) {
        SCOPED_TRACE(testing::Message() << r.X1 << "," << r.Y1 << " - " << r.X2 << "," << r.Y2);
        FillPlanes(0);
        FrameRect(r, 14);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(Pixel(x, y), OnOutline(x, y, r) ? 14 : 0) << x << "," << y;
            }
        }
        ExpectDefaultState();
    }
}

// XOR exposes double writes that replace would hide: old colour 5 becomes Ch after one write with
// 9 and is 5 again after two. Corners and rectangles one pixel high or wide are where two edges
// could share pixels.
TEST_F(DrawTest, XorOutlineTouchesEachPixelOnceAndTwiceRestores) {
    for (const Rect& r : kOutlines) {
        SCOPED_TRACE(testing::Message() << r.X1 << "," << r.Y1 << " - " << r.X2 << "," << r.Y2);
        FillGradient(20);
        const Planes before = Snapshot();
        SetRasterOp(3);
        FrameRect(r, 0x9);
        // A pixel written twice would be back to its old colour.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                const uint8_t old = PixelOf(before, x, y);
                ASSERT_EQ(Pixel(x, y), OnOutline(x, y, r) ? (old ^ 0x9) : old) << x << "," << y;
            }
        }
        FrameRect(r, 0x9);
        SetRasterOp(0);
        EXPECT_TRUE(SameAs(before));
    }
}

// With Y1 6 and Y2 7 the interior height Y2 - Y1 - 1 is 0, so the fill colour 4 must not appear;
// both lines are border in colour 1.
TEST_F(DrawTest, FillRectTwoLinesHighIsOutlineOnly) {
    FillPlanes(0);
    FillRect(Rect{2, 6, 30, 7}, SolidPattern, 4, 1);
    for (int y = 4; y < 10; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool outline = x >= 2 && x <= 30 && (y == 6 || y == 7);
            EXPECT_EQ(Pixel(x, y), outline ? 1 : 0) << x << "," << y;
        }
    }
    ExpectDefaultState();
}

TEST_F(DrawTest, FillRectPatternStartsWithItsFirstRowOnTheFirstInteriorLine) {
    // Interior line 11 takes pattern row 0 (AAh), line 12 row 1 (55h): the
    // rows count from the rectangle, not from the screen's line number (11
    // mod 8 would pick row 3). Horizontally the pattern keeps the byte grid.
    FillPlanes(0);
    FillRect(Rect{0, 10, 31, 20}, HalftonePattern, 6, 1);
    for (int x = 1; x <= 30; ++x) {
        EXPECT_EQ(Pixel(x, 11), x % 2 == 0 ? 6 : 0) << x;
        EXPECT_EQ(Pixel(x, 12), x % 2 == 1 ? 6 : 0) << x;
    }
    for (int y = 10; y <= 20; ++y) {
        EXPECT_EQ(Pixel(0, y), 1);
        EXPECT_EQ(Pixel(31, y), 1);
    }
    // Rows 0 to 7 of the diagonal pattern on lines 101 to 108, then row 0 again.
    FillPlanes(0);
    // Border and fill share colour 2 here, so the check keeps to interior columns. It stops at x 7
    // because the shift by 7 - x covers only the first byte.
    FillRect(Rect{0, 100, 9, 120}, DiagonalPattern, 2, 2);
    for (int k = 0; k < 10; ++k) {
        const uint8_t row = DiagonalPattern[k % 8];
        for (int x = 1; x <= 7; ++x) {
            EXPECT_EQ(Pixel(x, 101 + k), (row >> (7 - x) & 1) ? 2 : 0) << x << " line " << k;
        }
    }
}

// For X2 equal to 6 the interior width is exactly 0, and for X2 equal to 5 it would be -1. The
// full 640 pixels of a line are scanned because a wrapped width would spill far beyond the
// rectangle.
TEST_F(DrawTest, FillRectOfOneOrTwoColumnsHasNoInterior) {
    // X2 - X1 - 1 in 16 bits would be 65,535 pixels for a one-column rectangle.
    for (uint16_t x2 : {uint16_t{5}, uint16_t{6}}) {
        SCOPED_TRACE(x2);
        FillPlanes(0);
        FillRect(Rect{5, 10, x2, 20}, SolidPattern, 4, 1);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 640; ++x) {
                const bool outline = x >= 5 && x <= x2 && y >= 10 && y <= 20;
                ASSERT_EQ(Pixel(x, y), outline ? 1 : 0) << x << "," << y;
            }
        }
    }
}

TEST_F(DrawTest, ClearScreenClearsTheScreenHeightOnly) {
    FillPlanes(9);
    ClearScreen(2);
    for (int x : {0, 7, 8, 639}) {
        EXPECT_EQ(Pixel(x, 0), 2);
        EXPECT_EQ(Pixel(x, 479), 2);
        EXPECT_EQ(Pixel(x, 480), 9);
        EXPECT_EQ(Pixel(x, 759), 9);
    }
    ExpectDefaultState();
}

// Adds nothing to the fixture; it only gives the image tests a suite name of their own, so that
// they can be filtered together.
class DrawImageTest : public DrawTest {};

// The runs 2 + 3 and 1 + 4 each add up to the width 5, which is what ends a row. Starting at x 13
// makes the rows cross the byte boundary at x 16.
TEST_F(DrawImageTest, RunsFillRowsLeftToRight) {
    FillPlanes(0);
    auto img = Image(5, 2, {RunWord(1, 2), RunWord(2, 3), RunWord(4, 1), RunWord(5, 4)});
    DrawImage(13, 6, 15, img.data(), static_cast<uint32_t>(img.size()));
    const uint8_t row0[] = {1, 1, 2, 2, 2}, row1[] = {4, 5, 5, 5, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Pixel(13 + i, 6), row0[i]) << i;
        EXPECT_EQ(Pixel(13 + i, 7), row1[i]) << i;
    }
    EXPECT_EQ(Pixel(12, 6), 0);
    EXPECT_EQ(Pixel(18, 6), 0);
    EXPECT_EQ(Pixel(13, 8), 0);
    ExpectDefaultState();
}

// The width decides only when a row ends and does not clip. The run of 6 in a row of 4 colours x 0
// to 5, and its two surplus pixels are not carried into row 1, which starts at x 0 again.
TEST_F(DrawImageTest, RunPastTheWidthIsDrawnWholeAndTheNextRunStartsTheNextRow) {
    FillPlanes(0);
    auto img = Image(4, 2, {RunWord(5, 6), RunWord(7, 4)});
    DrawImage(0, 0, 15, img.data(), static_cast<uint32_t>(img.size()));
    EXPECT_EQ(PixelsOfColour(0, 5), Range(0, 5));
    EXPECT_EQ(PixelsOfColour(1, 7), Range(0, 3));
    EXPECT_EQ(PixelsOfColour(1, 0), Range(4, 79));
}

// A run's colour has only 4 bits, so a transparent value of 12h matches none. Cutting it to its
// low four bits would give 2 and wrongly hide the run. The background is 9 so that a skipped pixel
// differs from one painted black.
TEST_F(DrawImageTest, TransparentAndEmptyRunsDrawNothing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        uint8_t transparent;
        std::set<int> colour2;  // pixels of line 0 in colour 2 afterwards
    } cases[] = {
        {"all transparent", Image(8, 2, {RunWord(7, 8), RunWord(7, 8)}), 7, {}},
        {"count-0 runs do not advance",
         Image(3, 1, {RunWord(2, 0), RunWord(4, 0), RunWord(2, 3)}),
         15,
         {0, 1, 2}},
        {"transparent run skips its pixels",
         Image(4, 1, {RunWord(2, 1), RunWord(3, 2), RunWord(2, 1)}),
         3,
         {0, 3}},
        {"transparent above 15 is opaque", Image(2, 1, {RunWord(2, 2)}), 0x12, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillPlanes(9);
        DrawImage(0, 0, c.transparent, c.image.data(), static_cast<uint32_t>(c.image.size()));
        EXPECT_EQ(PixelsOfColour(0, 2), c.colour2);
        for (int x = 0; x < 80; ++x) {
            if (!c.colour2.count(x)) {
                EXPECT_EQ(Pixel(x, 0), 9) << x;
            }
        }
        EXPECT_EQ(PixelsOfColour(1, 9), Range(0, 79));
    }
}

TEST_F(DrawImageTest, OffsetsWrapInsideVideoMemory) {
    // Line 819 starts at offset 65,520; x 512 of line 819 is offset 65,584,
    // which is 48 in 16 bits: pixel (384, 0).
    FillPlanes(0);
    auto img = Image(8, 2, {RunWord(3, 8), RunWord(3, 8)});
    DrawImage(512, 818, 15, img.data(), static_cast<uint32_t>(img.size()));
    EXPECT_EQ(Pixel(512, 818), 3);
    for (int x = 384; x < 392; ++x) EXPECT_EQ(Pixel(x, 0), 3) << x;
}

TEST_F(DrawImageTest, MalformedImagesEndWithTheirData) {
    // Each image lies in a buffer of exactly its length; reading past it is
    // a fault that the sanitizer build reports.
    std::vector<uint8_t> never(4 + 2 * 600, 0);  // 600 runs of count 0
    // Header words have their high byte first, so the small width goes into byte 1 and the height
    // into byte 3. With count-0 runs the column stays at 0, and only the end of the data can stop
    // the drawing.
    never[1] = 10;                               // width 10
    never[3] = 10;                               // height 10
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"rows never complete", never},
        {"header larger than the screen",
         Image(65535, 65535, {RunWord(4, 4095), RunWord(4, 4095)})},
        {"data shorter than the header",
         Image(20, 100, {RunWord(4, 20), RunWord(4, 20), RunWord(4, 3)})},
        {"half a run word", {0, 2, 0, 1, 0x42}},
        {"no header", {0, 2}},
        {"empty", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillPlanes(0);
        std::vector<uint8_t> exact(c.image.begin(), c.image.end());
        // A vector may have spare capacity behind its data, so the image is copied to an
        // allocation of its exact size. The empty image gets one byte, but the length passed on is
        // still 0.
        std::unique_ptr<uint8_t[]> buf(new uint8_t[exact.size() + (exact.empty() ? 1 : 0)]);
        std::copy(exact.begin(), exact.end(), buf.get());
        DrawImage(100, 700, 15, buf.get(), static_cast<uint32_t>(exact.size()));
        ExpectDefaultState();
    }
}

// This form of DrawImage takes no length, so the limit has to come from finding the loaded block
// that contains the pointer. The block must therefore be registered in ResourceBlocks before the
// call.
TEST_F(DrawImageTest, ResourceBlockBoundsTheImageThatLiesInIt) {
    // Block 2 (304 bytes) holding an image whose rows never complete: the
    // drawing stops at the end of the block, not at the end of the header's
    // 50 rows.
    ResourceBlocks[2] = static_cast<uint8_t*>(pc::GetMem(BlockSizes[2]));
    uint8_t* b = ResourceBlocks[2];
    b[1] = 50;  // width 50
    b[3] = 50;  // height 50
    // The 300 bytes after the header hold 150 two-byte runs. Testing i + 1 keeps the second byte
    // of a run inside the block as well.
    for (int i = 4; i + 1 < BlockSizes[2]; i += 2) {
        b[i] = 0x10;  // colour 1, count 1: 150 runs, 3 rows of 50
        b[i + 1] = 0x01;
    }
    EXPECT_EQ(ImageBlockLength(b), BlockSizes[2]);
    // A pointer into the middle of a block gets what remains up to its end: 304 - 10 = 294 bytes.
    EXPECT_EQ(ImageBlockLength(b + 10), BlockSizes[2] - 10u);
    FillPlanes(0);
    DrawImage(0, 0, 15, b);
    // Looking as far as x 59 also proves that the rows end at the width of 50. Row 3 would be the
    // first one drawn from beyond the block.
    EXPECT_EQ(PixelsOfColour(0, 1, 0, 60), Range(0, 49));
    EXPECT_EQ(PixelsOfColour(2, 1, 0, 60), Range(0, 49));
    EXPECT_TRUE(PixelsOfColour(3, 1, 0, 60).empty());
    // The block table is global, so the buffer is given back here; the pointer must become null,
    // or later lookups could still match freed memory.
    ReleaseBlock(2);
    EXPECT_EQ(ResourceBlocks[2], nullptr);
}

// A fake video BIOS that answers function 0Fh with a chosen mode.
uint8_t g_fake_mode = 0;
// The mode comes from a global because the handler is registered as a plain function and cannot
// carry state. Other functions return with their registers unchanged.
void FakeVideoBios(pc::Registers& r) {
    if (r.ah() == 0x0F) {
        r.set_al(g_fake_mode);
        r.set_ah(80);
    }
}

// The interrupt vector is replaced so that a mode can be reported without being set. The checks
// are EXPECT rather than ASSERT, so a failing case still reaches the line that restores the
// vector.
TEST_F(DrawTest, MeasureScreenFollowsTheBiosMode) {
    const pc::FarPtr old = pc::GetIntVector(0x10);
    pc::SetIntVector(0x10, pc::RegisterFarProc(&FakeVideoBios));
    struct Case {
        uint8_t mode;
        uint16_t width, height;
    } cases[] = {
        {0x12, 640, 480}, {0x11, 640, 480}, {0x10, 640, 350}, {0x0F, 640, 350},
        {0x0E, 640, 200}, {0x0D, 320, 200}, {0x0A, 640, 200}, {0x06, 640, 200},
        {0x04, 320, 200}, {0x13, 320, 200}, {0x03, 320, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(c.mode));
        g_fake_mode = c.mode;
        MeasureScreen();
        EXPECT_EQ(ScreenWidth, c.width);
        EXPECT_EQ(ScreenHeight, c.height);
    }
    pc::SetIntVector(0x10, old);
    ScreenHeight = 480;
}

TEST_F(DrawTest, SetDisplayStartProgramsTheCrtcAndThePanning) {
    struct Case {
        uint8_t mode, flags, charHeight;
        uint16_t x, y, bytesPerLine;
        uint16_t start;
        uint8_t pan, preset;
    } cases[] = {
        {0x12, 0, 16, 0, 280, 80, 22400, 0, 0},
        {0x12, 0, 16, 0, 0, 80, 0, 0, 0},
        {0x12, 0, 16, 13, 2, 80, 161, 5, 0},
        {0x03, 0, 16, 10, 35, 160, 161, 2, 3},  // 8-dot text: q 1, r 2; row 2, scan line 3
        {0x03, 1, 16, 9, 0, 160, 1, 8, 0},      // 9-dot text: r 0 pans by 8
        {0x03, 1, 16, 10, 0, 160, 1, 0, 0},     // r 1 pans by 0
        {0x07, 0, 14, 20, 30, 160, 162, 1, 2},  // mode 7 is 9-dot: q 2, r 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " x " << c.x << " y " << c.y);
        // The mode, the 9-dot flag and the character height are taken from the BIOS data area, so
        // a case is set up by writing them there without changing the adapter's mode.
        pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, c.mode);
        pc::SetMemB(pc::kBiosDataSeg, pc::kVideoFlagsOfs, c.flags);
        pc::SetMemB(pc::kBiosDataSeg, pc::kCharHeightOfs, c.charHeight);
        pc::SetMemW(pc::kBiosDataSeg, pc::kCrtcPortOfs, 0x3D4);
        SetDisplayStart(c.x, c.y, c.bytesPerLine);
        EXPECT_EQ(DisplayStartX, c.x);
        EXPECT_EQ(DisplayStartY, c.y);
        EXPECT_EQ(pc::Vga().crtc.start_address(), c.start);
        EXPECT_EQ(pc::Vga().crtc.reg[0x08], c.preset);
        EXPECT_EQ(pc::Vga().attr.panning, c.pan);
        // The palette stays connected to the display.
        EXPECT_NE(pc::Vga().attr.index & 0x20, 0);
        // Interrupts must be on again when the call returns, whichever branch the mode took.
        EXPECT_TRUE(pc::InterruptsEnabled());
    }
    // Puts the start position globals and the adapter back to the top left corner after the last
    // case.
    SetDisplayStart(0, 0, 80);
}

}  // namespace

namespace {

// Not run by default: draws one screen of every primitive with the shipped
// font and pictures into /tmp/dorvek-drawing.png, to look at.
//   dorvek_tests --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Gallery*'
TEST_F(DrawTest, DISABLED_GalleryOfEveryPrimitive) {
    std::ifstream in(std::string(DORVEK_DIST_DIR) + "/DORVEK.OVL", std::ios::binary);
    std::vector<uint8_t> ovl((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // The size has to match before `block` is used, since it adds fixed offsets to the buffer
    // without a check of its own. Its pointers stay valid only while `ovl` is not resized.
    ASSERT_EQ(ovl.size(), kResourceFileLength);
    auto block = [&](int k) { return ovl.data() + BlockOffset(k); };
    // The standard 16 colours, with 6 as the first menu's light red.
    const uint8_t dac[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                {42, 0, 0},   {42, 0, 42},  {63, 21, 21}, {42, 42, 42},
                                {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    // Port 3C8h selects the first colour to write; 3C9h then takes red, green and blue in turn and
    // moves on to the next colour by itself. Components have 6 bits, so 63 is full brightness.
    pc::PortOut(0x3C8, 0);
    for (auto& c : dac) {
        for (uint8_t v : c) pc::PortOut(0x3C9, v);
    }
    FontFace font;
    font.InitGlyphs(block(0), 19);

    FillRect(Rect{0, 0, 639, 479}, SolidPattern, 0, 0);
    FillRect(Rect{0, 0, 639, 479}, HalftonePattern, 6, 6);
    for (int k = 0; k < 7; ++k) {
        Rect r;
        CellRect(3, static_cast<uint8_t>(2 + 2 * k), 24, r);
        DrawButton(r, 0, 8, 7, 15, k != 2, true, false);
        ShortString label("@");
        label += static_cast<char>('A' + k);
        label += "  Entry name";
        font.DrawText(4, static_cast<uint8_t>(2 + 2 * k), 7, 8, 4, label);
    }
    DrawSunkenPanel(Rect{14, 304, 209, 412}, 0, 8, 7, 15, true);
    DrawImage(33, 308, 15, block(3), BlockSizes[3]);
    DrawImage(27, 367, 7, block(4), BlockSizes[4]);
    DrawButton(Rect{14, 424, 209, 458}, 0, 8, 7, 15, true, true, false);
    DrawImage(34, 433, 15, block(6), BlockSizes[6]);
    const Rect buttons[4] = {
        {267, 304, 417, 374}, {429, 304, 579, 374}, {267, 388, 417, 458}, {429, 388, 579, 458}};
    for (int i = 0; i < 4; ++i) {
        DrawButton(buttons[i], 0, 8, 7, 15, true, true, false);
        DrawImage(buttons[i].X1, static_cast<uint16_t>(buttons[i].Y1 + 5), 7, block(20 + i),
                  BlockSizes[20 + i]);
    }
    // Draws the fourth button a second time with other flags; its bottom right corner, (579, 458),
    // lies inside the second enlarged cut-out.
    DrawButton(buttons[3], 0, 8, 7, 15, false, false, true);
    DrawWellPanel(Rect{240, 12, 620, 150}, 0, 8, 3, 15, true);
    DrawFlatFrame(Rect{260, 160, 420, 280}, 0, 8, 7, 15, true);
    FillRect(Rect{430, 160, 620, 280}, DiagonalPattern, 6, 0);
    SetRasterOp(3);
    FrameRect(Rect{440, 170, 610, 270}, 15);
    // Without this the images that follow would be XORed with the background as well.
    SetRasterOp(0);
    font.DrawText(35, 5, 3, 0, 4, ShortString("@A@l@t-@P Verify  @@ and @"));
    DrawImage(300, 60, 15, block(1), BlockSizes[1]);
    DrawImage(360, 60, 0, block(2), BlockSizes[2]);

    pc::VgaAdapter& v = pc::Vga();
    // The rendering gives one palette index per pixel, and the conversion then makes three bytes
    // of each, which is why the copying below multiplies offsets by 3.
    const auto picture = pc::RenderVirtualScreen(v, 480);
    const auto rgb = pc::IndicesToRgb(v, picture);
    ASSERT_TRUE(pc::WritePng("/tmp/dorvek-drawing.png", picture.width, picture.height, rgb));
    // The corners of the bevels at 4 x: the well panel's top left, the
    // pressed Exit button's bottom right.
    const int zoom = 4, cw = 80, ch = 60;
    const int corners[2][2] = {{236, 6}, {540, 410}};
    for (int n = 0; n < 2; ++n) {
        std::vector<uint8_t> big(static_cast<std::size_t>(cw * zoom * ch * zoom * 3));
        for (int y = 0; y < ch * zoom; ++y) {
            for (int x = 0; x < cw * zoom; ++x) {
                // Integer division repeats every source pixel zoom times in both directions: x 0
                // to 3 read the same one. Cut-outs must stay inside 640 x 480, as rgb is indexed
                // unchecked; the second reaches 619 and 469.
                const int sx = corners[n][0] + x / zoom, sy = corners[n][1] + y / zoom;
                for (int i = 0; i < 3; ++i) {
                    big[(y * cw * zoom + x) * 3 + i] = rgb[(sy * 640 + sx) * 3 + i];
                }
            }
        }
        ASSERT_TRUE(pc::WritePng("/tmp/dorvek-drawing-zoom" + std::to_string(n) + ".png", cw * zoom,
                                 ch * zoom, big));
    }
}

}  // namespace
