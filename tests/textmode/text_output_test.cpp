/*
 * Checks the text-mode drawing routines by the cells they leave in video memory at B800h and, for
 * scrolling, by the registers they hand to int 10h. The tests start from FreshTextScreen, which
 * boots the test machine, sets the screen globals and fills the 80 x 25 cells with '.' in
 * attribute 0x07. That background is the reference: a cell that still holds it counts as
 * untouched, so the cells beside a drawing are checked along with those inside it.
 */
#include "textmode/text_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/machine.h"
#include "tests/textmode/text_cells.h"
#include "textmode/video.h"

namespace {

using textcells::At;
using textcells::Chars;

// The segment and the size are set by hand, so the tests do not depend on what an earlier one left
// in these globals.
void FreshTextScreen() {
    pc::BootTestMachine();
    VideoSegment = 0xB800;
    ScreenColumns = 80;
    ScreenRows = 25;
    textcells::Fill('.', 0x07);
}

TEST(TextOutputWrite, WritesCharactersWithOneAttribute) {
    FreshTextScreen();
    WriteText(78, 3, 0x1E, ShortString("Dorvek"));
    // No clipping: the text runs on into the next row.
    EXPECT_EQ(Chars(78, 3, 3), "Dor");
    EXPECT_EQ(Chars(1, 4, 3), "vek");
    EXPECT_EQ(At(77, 3).ch, '.');
    EXPECT_EQ(At(4, 4).ch, '.');
    for (int c = 78; c <= 80; ++c) EXPECT_EQ(At(c, 3).attr, 0x1E);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(At(c, 4).attr, 0x1E);
    EXPECT_EQ(At(4, 4).attr, 0x07);
}

// An '@' takes no cell and gives the character after it markAttr, even when that is another '@':
// "@@x" shows a marked '@' and a plain 'x'. At the end of the text it has nothing to mark and
// shows nothing.
TEST(TextOutputWrite, MarkedTextTable) {
    struct Case {
        const char* text;
        const char* shown;  // characters written from column 3
        const char* marks;  // 'm' for markAttr, 'n' for attr, per written cell
    } cases[] = {
        {"@R@E@T@U@R@N", "RETURN", "mmmmmm"},
        {"ab@", "ab", "nn"},
        {"@@x", "@x", "mn"},
        {"a@bc", "abc", "nmn"},
        {"@", "", ""},
        {"", "", ""},
        {"  @1 x", "  1 x", "nnmnn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
        FreshTextScreen();
        WriteMarkedText(3, 25, 0x78, 0x7F, ShortString(c.text));
        std::string shown = c.shown;
        EXPECT_EQ(Chars(3, 25, static_cast<int>(shown.size())), shown);
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(At(3 + static_cast<int>(i), 25).attr, c.marks[i] == 'm' ? 0x7F : 0x78)
                << "cell " << i;
        }
        // Nothing beyond the written cells, and nothing before them.
        EXPECT_EQ(At(3 + static_cast<int>(shown.size()), 25).ch, '.');
        EXPECT_EQ(At(3 + static_cast<int>(shown.size()), 25).attr, 0x07);
        EXPECT_EQ(At(2, 25).attr, 0x07);
    }
}

TEST(TextOutputWrite, EmptyStringChangesNoCell) {
    FreshTextScreen();
    WriteText(1, 1, 0x70, ShortString());
    WriteMarkedText(1, 1, 0x70, 0x7F, ShortString());
    EXPECT_EQ(At(1, 1).ch, '.');
    EXPECT_EQ(At(1, 1).attr, 0x07);
}

TEST(TextOutputRect, SetTextAttrKeepsCharactersAndStaysInside) {
    FreshTextScreen();
    WriteText(10, 5, 0x07, ShortString("abcdef"));
    WriteText(10, 6, 0x07, ShortString("ghijkl"));
    // Width 4 and height 2 from (11, 5) cover columns 11 to 14 of rows 5 and 6. The loops below
    // also visit the cells around that rectangle, where 0x07 must remain.
    SetTextAttr(11, 5, 4, 2, 0x3F);
    EXPECT_EQ(Chars(10, 5, 6), "abcdef");
    EXPECT_EQ(Chars(10, 6, 6), "ghijkl");
    for (int row = 4; row <= 7; ++row) {
        for (int col = 9; col <= 16; ++col) {
            bool inside = row >= 5 && row <= 6 && col >= 11 && col <= 14;
            EXPECT_EQ(At(col, row).attr, inside ? 0x3F : 0x07) << col << "," << row;
        }
    }
}

TEST(TextOutputRect, FillTextWindowFillsExactlyTheRectangle) {
    FreshTextScreen();
    // Column 6 with width 71 ends at 6 + 71 - 1 = 76. The second window shares row 4 with this one
    // but no column, so neither overwrites the other.
    FillTextWindow(6, 4, 71, 1, 0x70, 0xDF);
    FillTextWindow(1, 2, 2, 3, 0x30, 0xB1);
    for (int row = 1; row <= 6; ++row) {
        for (int col = 1; col <= 80; ++col) {
            uint8_t ch = '.', attr = 0x07;
            if (row == 4 && col >= 6 && col <= 76) ch = 0xDF, attr = 0x70;
            if (row >= 2 && row <= 4 && col <= 2) ch = 0xB1, attr = 0x30;
            ASSERT_EQ(At(col, row).ch, ch) << col << "," << row;
            ASSERT_EQ(At(col, row).attr, attr) << col << "," << row;
        }
    }
}

// The scroll goes through the video BIOS; a stand-in for int 10h records the
// registers it was called with.
std::vector<pc::Registers> g_int10_calls;
// Moves no cells; it keeps a copy of the registers for the test to read after ScrollText returns.
void RecordInt10(pc::Registers& r) {
    g_int10_calls.push_back(r);
}

// The line count acts as a signed byte. 0 to 127 goes out unchanged with AH = 06h, scroll up; from
// 128 on it is negative and goes out as 256 - lines with AH = 07h, scroll down, so 255 means one
// line down.
TEST(TextOutputScroll, BiosRegistersForEachDirection) {
    struct Case {
        uint8_t lines;
        uint8_t ah, al;
    } cases[] = {
        {0, 0x06, 0},   {1, 0x06, 1},     {127, 0x06, 127},
        {255, 0x07, 1}, {128, 0x07, 128}, {254, 0x07, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lines " << int(c.lines));
        FreshTextScreen();
        pc::SetIntVector(0x10, pc::RegisterFarProc(&RecordInt10));
        g_int10_calls.clear();
        // The BIOS wants zero-based corners, both inclusive: the right column is 6 + 71 - 2 = 75
        // and the bottom row 5 + 18 - 2 = 21.
        ScrollText(6, 5, 71, 18, 0x70, c.lines);
        ASSERT_EQ(g_int10_calls.size(), 1u);
        const pc::Registers& r = g_int10_calls[0];
        EXPECT_EQ(r.ah(), c.ah);
        EXPECT_EQ(r.al(), c.al);
        EXPECT_EQ(r.ch(), 4);   // row 5
        EXPECT_EQ(r.cl(), 5);   // column 6
        EXPECT_EQ(r.dh(), 21);  // row 22
        EXPECT_EQ(r.dl(), 75);  // column 76
        EXPECT_EQ(r.bh(), 0x70);
    }
}

}  // namespace
