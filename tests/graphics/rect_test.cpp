/*
 * Pins down the arithmetic of the rectangle helpers: how a text cell position becomes pixel
 * corners and which points count as inside. Coordinates are 16-bit unsigned, so the tables include
 * a wrapped one.
 */
#include "graphics/rect.h"

#include <gtest/gtest.h>

namespace {

TEST(RectTest, CellRectFramesOneRowOfCells) {
    // The expected corners follow X1 = 8 * col - 11, Y1 = 19 * row - 26, X2 = 8 * (col + width) -
    // 7 and Y2 = 19 * row + 7. Cell 3,2 with width 24 gives 13, 12, 209 and 45.
    struct Case {
        uint8_t col, row, width;
        Rect expect;
    } cases[] = {
        {3, 2, 24, {13, 12, 209, 45}},
        {29, 2, 24, {221, 12, 417, 45}},
        {2, 1, 1, {5, 65529, 17, 26}},  // Y1 = 19 - 26 wraps in 16 bits
        {7, 4, 27, {45, 50, 265, 83}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.col) << "," << int(c.row) << " x " << int(c.width));
        Rect r;
        CellRect(c.col, c.row, c.width, r);
        EXPECT_EQ(r.X1, c.expect.X1);
        EXPECT_EQ(r.Y1, c.expect.Y1);
        EXPECT_EQ(r.X2, c.expect.X2);
        EXPECT_EQ(r.Y2, c.expect.Y2);
    }
}

TEST(RectTest, SetRectStoresTheCorners) {
    Rect r;
    SetRect(1, 2, 3, 4, r);
    EXPECT_EQ(r.X1, 1);
    EXPECT_EQ(r.Y1, 2);
    EXPECT_EQ(r.X2, 3);
    EXPECT_EQ(r.Y2, 4);
}

TEST(RectTest, PointInRectExcludesTheOutline) {
    const Rect r{10, 20, 30, 40};
    struct Case {
        uint16_t x, y;
        bool inside;
    } cases[] = {
        {11, 21, true},  {29, 39, true},  {20, 30, true},  {10, 30, false}, {30, 30, false},
        {20, 20, false}, {20, 40, false},  // the outline
        {10, 20, false}, {30, 40, false},  // corners
        {9, 30, false},  {31, 30, false}, {20, 19, false}, {20, 41, false}, {65535, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(PointInRect(c.x, c.y, r), c.inside);
    }
    // Both vertical edges are swept above, along and below the rectangle: no y lets x = 10 or x =
    // 30 count.
    for (uint16_t y = 0; y < 60; ++y) {
        EXPECT_FALSE(PointInRect(10, y, r));
        EXPECT_FALSE(PointInRect(30, y, r));
    }
    // The empty area of a key-only zone holds no point.
    EXPECT_FALSE(PointInRect(0, 0, Rect{}));
}

}  // namespace
