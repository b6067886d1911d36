// The grid's scrolls: a line scrolled in is blank in the colours of its own
// scroll, whatever the scroll before it used; lines scrolled off the whole
// screen join the history with their cells.
#include "loader/term_grid.h"

#include <gtest/gtest.h>

namespace {

using loader::GridCell;
using loader::GridRect;
using loader::TermGrid;

GridCell Cell(char32_t ch, uint8_t attr, uint8_t flags = 0) {
    GridCell c;
    c.ch = ch;
    c.attr = attr;
    c.flags = flags;
    return c;
}

TEST(TermGridTest, ScrolledInLinesTakeTheBlankOfTheirScroll) {
    struct Case {
        const char* name;
        GridRect rect;
        int downward;
        GridCell blank;
    };
    const GridRect whole{0, TermGrid::kRows, 0, TermGrid::kColumns};
    const Case cases[] = {
        {"the default blank", whole, 1, GridCell{}},
        {"blue", whole, 1, Cell(0, 0x17)},
        {"blue again, two lines", whole, 2, Cell(0, 0x17)},
        {"red, down in a region", GridRect{5, 10, 0, TermGrid::kColumns}, -1, Cell(0, 0x47)},
        {"the flags count", whole, 1, Cell(0, 0x47, GridCell::kUnderline)},
        {"the default once more", whole, 3, GridCell{}},
    };
    TermGrid grid;
    for (const Case& c : cases) {
        for (int r = 0; r < TermGrid::kRows; ++r) {
            std::fill_n(grid.Row(r), TermGrid::kColumns, Cell('x', 0x70));
        }
        grid.Scroll(c.rect, c.downward, 0, c.blank);
        const int count = c.downward > 0 ? c.downward : -c.downward;
        for (int r = c.rect.top; r < c.rect.bottom; ++r) {
            const bool scrolled_in =
                c.downward > 0 ? r >= c.rect.bottom - count : r < c.rect.top + count;
            for (int col = 0; col < TermGrid::kColumns; ++col) {
                const GridCell want = scrolled_in ? c.blank : Cell('x', 0x70);
                ASSERT_EQ(grid.Row(r)[col], want) << c.name << ": row " << r << ", column " << col;
            }
        }
    }
    // Lines that left the top of the whole screen are in the history as they
    // were, the newest last.
    ASSERT_GE(grid.history(), 1);
    EXPECT_EQ(grid.Line(-1)[0], Cell('x', 0x70));
}

}  // namespace
