/*
 * Checks the bevelled buttons, panels and frames by drawing them on a plain background and reading
 * chosen pixels back. The fixture gives each test a fresh machine, mode 12h registers and video
 * memory filled with kBack, so an untouched pixel is recognisable. Fixed tables of points pin down
 * borders and corners, while the tests that move a face compare against a snapshot of the planes.
 * Many tests end by checking that the adapter's registers are back at their defaults, because
 * later drawing relies on them.
 */
#include "graphics/panels.h"

#include <gtest/gtest.h>

#include "graphics/draw.h"
#include "platform/devices/machine.h"
#include "tests/graphics/drawing_probe.h"

namespace {

using namespace drawing_probe;

// The five colours all differ, so a wrong pixel tells which part of the shape was drawn there.
constexpr uint8_t kFrame = 0, kShadow = 8, kFace = 7, kLight = 15, kBack = 2;

class PanelsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        EnterMode12Registers();
        SetRasterOp(0);
        FillPlanes(kBack);
    }
};

// Rect corners are inclusive: {0, 0, 20, 20} is 21 pixels wide, with its frame on both x 0 and x
// 20.
struct Expect {
    int x, y;
    uint8_t colour;
};

// Uses EXPECT rather than ASSERT so that one run lists all wrong pixels of a table.
void CheckPixels(std::initializer_list<Expect> table) {
    for (const auto& e : table) {
        EXPECT_EQ(Pixel(e.x, e.y), e.colour) << "pixel (" << e.x << "," << e.y << ")";
    }
}

TEST_F(PanelsTest, RaisedButtonIsLitTopLeftWithMitredCorners) {
    // The bevel is three pixels wide, leaving the face at 4 to 16. At the two mixed corners light
    // holds while x + y is at most 19 and shadow starts at 20, so (17, 2) is lit and (18, 2) is
    // not.
    DrawButton(Rect{0, 0, 20, 20}, kFrame, kShadow, kFace, kLight, true, true, false);
    CheckPixels({
        {0, 0, kFrame},    {20, 0, kFrame},   {0, 20, kFrame},
        {20, 20, kFrame},  {10, 0, kFrame},   {1, 1, kLight},
        {18, 1, kLight},   {19, 1, kShadow},  // row 1: the mitre at x 19
        {1, 18, kLight},   {1, 19, kShadow},  // column 1: the mitre at y 19
        {17, 2, kLight},   {18, 2, kShadow},  {2, 17, kLight},
        {2, 18, kShadow},  {3, 3, kLight},    {16, 3, kLight},
        {17, 3, kShadow},  {3, 17, kShadow},  {19, 19, kShadow},
        {17, 17, kShadow}, {10, 19, kShadow}, {19, 10, kShadow},
        {4, 4, kFace},     {16, 16, kFace},   {10, 10, kFace},
        {21, 10, kBack},   {10, 21, kBack},
    });
    ExpectDefaultState();
}

TEST_F(PanelsTest, PressedButtonHasAFaceBorderAndATopLeftShadow) {
    // The first flag is now false for pressed. The shadow is two pixels wide along the top and
    // left only, and the face runs from 3 right up to the frame, with no light edge.
    DrawButton(Rect{0, 0, 20, 20}, kFrame, kShadow, kFace, kLight, false, true, false);
    CheckPixels({
        {0, 0, kFrame},
        {20, 20, kFrame},
        {1, 1, kShadow},
        {19, 1, kShadow},
        {1, 19, kShadow},
        {2, 2, kShadow},
        {19, 2, kShadow},
        {2, 19, kShadow},
        {3, 3, kFace},
        {19, 3, kFace},
        {3, 19, kFace},
        {19, 19, kFace},
        {18, 18, kFace},
        {10, 10, kFace},
    });
}

TEST_F(PanelsTest, PressingMovesTheFaceContentAndRaisingPutsItBack) {
    const Rect button{16, 10, 80, 50};
    DrawButton(button, kFrame, kShadow, kFace, kLight, true, true, false);
    // A label on the face: a 10 x 6 outline in colour 4 and a dot in 12.
    FrameRect(Rect{30, 20, 39, 25}, 4);
    // Equal corners make a rectangle of a single pixel.
    FrameRect(Rect{50, 30, 50, 30}, 12);
    // Taken with the label in place, as the picture that pressing and raising must bring back
    // exactly.
    const Planes raised = Snapshot();

    DrawButton(button, kFrame, kShadow, kFace, kLight, false, false, true);
    EXPECT_EQ(Pixel(32, 22), 4);  // the outline's top-left corner, moved by (2, 2)
    EXPECT_EQ(Pixel(41, 27), 4);
    EXPECT_EQ(Pixel(52, 32), 12);
    // The dot's old place now holds what was at (48, 28), which is plain face.
    EXPECT_EQ(Pixel(50, 30), kFace);
    EXPECT_EQ(Pixel(17, 11), kShadow);
    ExpectDefaultState();

    DrawButton(button, kFrame, kShadow, kFace, kLight, true, false, true);
    // All of video memory is compared, so the border must be redrawn and the label moved back
    // without leaving a trace.
    EXPECT_TRUE(SameAs(raised));
    ExpectDefaultState();
}

TEST_F(PanelsTest, ShiftFaceMovesOnlyTheDestinationSpan) {
    // rect is the source, and the destination is the same rectangle moved by (dx, dy). {5, 3, 30,
    // 9} by (-3, -1) lands on columns 2 to 27, which is bytes 0 to 3 with the outer two only
    // partly covered.
    struct Case {
        Rect rect;
        int dx, dy;
    } cases[] = {
        {{10, 5, 12, 8}, 2, 2},    // one byte: columns 12 .. 14
        {{11, 5, 13, 8}, -2, -2},  // one byte: columns 9 .. 11
        {{5, 3, 30, 9}, -3, -1},   // four bytes, first and last masked
        {{6, 4, 40, 12}, 2, 2},    // overlapping move downwards
        {{17, 2, 22, 2}, 7, 1},    // one line, into the next byte
        {{8, 2, 15, 4}, -1, 0},    // a whole byte, sideways only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.X1 << "," << c.rect.Y1 << "-" << c.rect.X2 << ","
                                        << c.rect.Y2 << " by " << c.dx << "," << c.dy);
        // The gradient changes by 1 per column and 3 per line, so a shift that is off by one pixel
        // in either direction does not match.
        FillGradient(30);
        const Planes before = Snapshot();
        ShiftFace(c.rect, c.dx, c.dy);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 56; ++x) {
                // Only the destination counts as moved. Source pixels outside it keep their old
                // colour, so the shift copies and does not erase.
                const bool moved = x >= c.rect.X1 + c.dx && x <= c.rect.X2 + c.dx &&
                                   y >= c.rect.Y1 + c.dy && y <= c.rect.Y2 + c.dy;
                // Expected colours come from the snapshot, because source and destination can
                // overlap and the live planes may already be overwritten.
                const uint8_t want =
                    moved ? PixelOf(before, x - c.dx, y - c.dy) : PixelOf(before, x, y);
                ASSERT_EQ(Pixel(x, y), want) << "pixel (" << x << "," << y << ")";
            }
        }
        ExpectDefaultState();
    }
}

TEST_F(PanelsTest, SunkenPanelIsShadowedTopLeft) {
    // The ring is two pixels wide with shadow at the top and left. At the mixed corners the
    // diagonal belongs to the shadow: (18, 2) is shadow and (19, 2) is light.
    DrawSunkenPanel(Rect{0, 0, 20, 20}, kFrame, kShadow, kFace, kLight, true);
    CheckPixels({
        {0, 0, kFrame},
        {20, 20, kFrame},
        {1, 1, kShadow},
        {10, 1, kShadow},
        {19, 1, kShadow},
        {1, 10, kShadow},
        {1, 19, kShadow},
        {2, 2, kShadow},
        {18, 2, kShadow},
        {2, 18, kShadow},
        {19, 19, kLight},
        {10, 19, kLight},
        {19, 10, kLight},
        {18, 18, kLight},
        {19, 2, kLight},
        {3, 3, kFace},
        {17, 17, kFace},
    });
    ExpectDefaultState();
}

TEST_F(PanelsTest, FlatFrameNestsThreeOutlines) {
    // From the outside in come frame, light and shadow, one pixel each, which leaves the face at 3
    // to 7.
    DrawFlatFrame(Rect{0, 0, 10, 10}, kFrame, kShadow, kFace, kLight, true);
    CheckPixels({
        {0, 5, kFrame},
        {10, 5, kFrame},
        {5, 0, kFrame},
        {5, 10, kFrame},
        {1, 5, kLight},
        {9, 5, kLight},
        {5, 1, kLight},
        {5, 9, kLight},
        {2, 5, kShadow},
        {8, 5, kShadow},
        {5, 2, kShadow},
        {5, 8, kShadow},
        {3, 3, kFace},
        {7, 7, kFace},
        {5, 5, kFace},
    });
    // The background is painted afresh so that the centre shows whether the last flag, now false,
    // leaves the inside unfilled.
    FillPlanes(kBack);
    DrawFlatFrame(Rect{0, 0, 10, 10}, kFrame, kShadow, kFace, kLight, false);
    EXPECT_EQ(Pixel(5, 5), kBack);
    ExpectDefaultState();
}

TEST_F(PanelsTest, WellPanelHasARaisedRingASunkenRingAndADarkOutline) {
    // On the right and bottom the same distances count back from 30: the raised ring is at 27 to
    // 29, the sunken one shows at 25 and 26, and the dark outline lies at 24. The face fills 7 to
    // 23.
    DrawWellPanel(Rect{0, 0, 30, 30}, kFrame, kShadow, kFace, kLight, true);
    CheckPixels({
        {0, 0, kFrame},
        {30, 30, kFrame},
        // Pixels 1 to 3 from the outline: raised.
        {1, 1, kLight},
        {3, 3, kLight},
        {1, 28, kLight},
        {28, 1, kLight},
        {29, 1, kShadow},
        {1, 29, kShadow},
        {29, 29, kShadow},
        {27, 10, kShadow},
        {10, 27, kShadow},
        // Pixels 4 to 6: sunken.
        {4, 4, kShadow},
        {5, 10, kShadow},
        {10, 5, kShadow},
        {26, 10, kLight},
        {25, 10, kLight},
        {10, 26, kLight},
        {10, 25, kLight},
        // The dark outline 6 pixels in, then the face.
        {6, 6, kShadow},
        {24, 24, kShadow},
        {24, 10, kShadow},
        {10, 6, kShadow},
        {7, 7, kFace},
        {15, 15, kFace},
        {23, 23, kFace},
    });
    ExpectDefaultState();
}

TEST_F(PanelsTest, TooSmallShapesStayInsideTheirRectangle) {
    // Three pixels by two is less than the borders need, so insets from opposite sides would
    // cross. Only the surroundings are checked, not what appears inside.
    const Rect tiny{100, 100, 102, 101};
    DrawButton(tiny, kFrame, kShadow, kFace, kLight, true, true, true);
    DrawButton(tiny, kFrame, kShadow, kFace, kLight, false, true, true);
    DrawWellPanel(tiny, kFrame, kShadow, kFace, kLight, true);
    DrawSunkenPanel(tiny, kFrame, kShadow, kFace, kLight, true);
    DrawFlatFrame(tiny, kFrame, kShadow, kFace, kLight, true);
    // The window spans ten lines above and below and the full screen width, so that a span running
    // out to either side is noticed.
    for (int y = 90; y < 112; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= 100 && x <= 102 && y >= 100 && y <= 101;
            if (!inside) {
                ASSERT_EQ(Pixel(x, y), kBack) << x << "," << y;
            }
        }
    }
    ExpectDefaultState();
}

}  // namespace
