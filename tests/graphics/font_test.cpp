/*
 * Checks text drawing by reading pixels back from the emulated video planes and comparing them
 * with the bits of whatever glyph table ScreenFont holds at that moment. The fixture boots a test
 * machine, sets the mode 12h registers directly and installs a made-up 19-line font, so a test
 * paints a background, calls DrawText and compares whole cells. Cells next to the text are checked
 * too, since stray drawing is as much an error as a wrong glyph. ScreenFont and the raster
 * operation are globals shared by the tests, so the fixture puts both back. The InitRom tests take
 * the font from the video BIOS interface instead of the made-up tables.
 */
#include "graphics/font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/draw.h"
#include "platform/devices/cpu.h"
#include "platform/devices/machine.h"
#include "tests/graphics/drawing_probe.h"

namespace {

using namespace drawing_probe;

// A glyph table in which every glyph has ink and paper in every row and no
// two neighbouring codes look alike: row r of glyph c is (c + 37 r) | 01h,
// and with its top bit cleared.
std::vector<uint8_t> TestGlyphs(int height) {
    // Glyph c starts at byte c * height, with one byte per row, which is the layout CellShows
    // reads back.
    std::vector<uint8_t> t(256 * height);
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < height; ++r) {
            // The OR makes the rightmost pixel of each row ink and the AND makes the leftmost one
            // paper. For 'W' (57h) row 0 is 57h, and row 1 is 57h + 25h = 7Ch, which becomes 7Dh.
            t[c * height + r] = static_cast<uint8_t>(((c + 37 * r) | 0x01) & 0x7F);
        }
    }
    return t;
}

class FontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        EnterMode12Registers();
        SetRasterOp(0);
        glyphs19_ = TestGlyphs(19);
        glyphs16_ = TestGlyphs(16);
        // The copy must be taken before InitGlyphs replaces the glyphs and height, because
        // TearDown restores the font from it.
        saved_ = ScreenFont;
        ScreenFont.InitGlyphs(glyphs19_.data(), 19);
    }
    void TearDown() override {
        ScreenFont = saved_;
        SetRasterOp(0);
    }

    // Whether cell `cell` (0-based from column col) of text row `row` shows
    // character c in colour ink on paper.
    ::testing::AssertionResult CellShows(int col, int row, int cell, uint8_t c, uint8_t ink,
                                         uint8_t paper) {
        const int h = ScreenFont.height;
        // Columns and rows count from 1, cells from 0. Column 3, row 2, cell 0 with 19-line glyphs
        // starts at pixel (16, 19).
        const int x0 = 8 * (col - 1 + cell), y0 = h * (row - 1);
        for (int r = 0; r < h; ++r) {
            const uint8_t g = ScreenFont.glyphs[c * h + r];
            for (int b = 0; b < 8; ++b) {
                // Bit 7 of a glyph byte is the leftmost pixel, so b = 0 tests the top bit.
                const uint8_t want = (g >> (7 - b) & 1) ? ink : paper;
                const uint8_t got = Pixel(x0 + b, y0 + r);
                if (got != want) {
                    return ::testing::AssertionFailure()
                           << "cell " << cell << " '" << char(c) << "' pixel (" << x0 + b << ","
                           << y0 + r << ") is " << int(got) << ", expected " << int(want);
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
    // True only if all pixels of the cell still hold the background. Cell -1 is the one left of
    // the text, so the text must then start at column 2 or later.
    bool CellUntouched(int col, int row, int cell, uint8_t background) {
        const int h = ScreenFont.height;
        for (int r = 0; r < h; ++r) {
            for (int b = 0; b < 8; ++b) {
                if (Pixel(8 * (col - 1 + cell) + b, h * (row - 1) + r) != background) return false;
            }
        }
        return true;
    }

    std::vector<uint8_t> glyphs19_, glyphs16_;
    FontFace saved_;
};

TEST_F(FontTest, MarkedLettersTakeTheMarkColourAndMarkersTakeNoCell) {
    FillPlanes(13);
    // The numbers are column, row, paper, ink and mark colour, in that order.
    ScreenFont.DrawText(3, 2, 7, 8, 4, ShortString("@A@l@t-@P Verify"));
    const std::string cells = "Alt-P Verify";
    // Only the first five cells are listed. The '-' has no marker before it and stays in plain
    // ink, and the i < 5 test keeps the loop inside this array.
    const bool marked[] = {true, true, true, false, true};
    ASSERT_EQ(cells.size(), 12u);
    // "@A@l@t-@P Verify" has 16 characters and 4 markers: 12 cells.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const uint8_t ink = (i < 5 && marked[i]) ? 4 : 8;
        EXPECT_TRUE(CellShows(3, 2, static_cast<int>(i), static_cast<uint8_t>(cells[i]), ink, 7));
    }
    // Cell 12 is the first one after the text, at x 112 to 119. It would be painted if a marker
    // took up a cell.
    EXPECT_TRUE(CellUntouched(3, 2, 12, 13));
    EXPECT_TRUE(CellUntouched(3, 2, -1, 13));
    EXPECT_TRUE(CellUntouched(3, 1, 0, 13));
    EXPECT_TRUE(CellUntouched(3, 3, 0, 13));
    ExpectDefaultState();
}

// A marker consumes whatever character follows, even another '@', so "@@@x" reads as two pairs. A
// marker with nothing after it draws nothing.
TEST_F(FontTest, MarkerEdgeCases) {
    struct Case {
        const char* text;
        std::vector<std::pair<char, bool>> cells;  // character, marked
    } cases[] = {
        {"@@", {{'@', true}}},
        {"@", {}},
        {"", {}},
        {"ab@", {{'a', false}, {'b', false}}},
        {"@@@x", {{'@', true}, {'x', true}}},
        {"a@bc", {{'a', false}, {'b', true}, {'c', false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FillPlanes(13);
        ScreenFont.DrawText(1, 1, 7, 8, 4, ShortString(c.text));
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_TRUE(CellShows(1, 1, static_cast<int>(i), static_cast<uint8_t>(c.cells[i].first),
                                  c.cells[i].second ? 4 : 8, 7));
        }
        // The cell after the last expected one proves the length of the output. For "@" and the
        // empty string that is cell 0, so nothing at all may be drawn.
        EXPECT_TRUE(CellUntouched(1, 1, static_cast<int>(c.cells.size()), 13));
        ExpectDefaultState();
    }
}

TEST_F(FontTest, CellsFollowTheFontHeight) {
    struct Case {
        int height;
        int firstLine;  // of row 2
    } cases[] = {{19, 19}, {16, 16}};
    // Row 2 starts one font height down, so its first line moves from 19 to 16 with the smaller
    // font. The lines just above and below the cell must keep the background.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        ScreenFont.InitGlyphs(c.height == 19 ? glyphs19_.data() : glyphs16_.data(),
                              static_cast<uint8_t>(c.height));
        FillPlanes(13);
        ScreenFont.DrawText(1, 2, 0, 15, 4, ShortString("W"));
        EXPECT_TRUE(CellShows(1, 2, 0, 'W', 15, 0));
        bool lineBefore = true, lineAfter = true;
        for (int x = 0; x < 8; ++x) {
            lineBefore = lineBefore && Pixel(x, c.firstLine - 1) == 13;
            lineAfter = lineAfter && Pixel(x, c.firstLine + c.height) == 13;
        }
        EXPECT_TRUE(lineBefore);
        EXPECT_TRUE(lineAfter);
        EXPECT_EQ(Pixel(8, c.firstLine), 13);
    }
}

TEST_F(FontTest, CodeZeroAndHighCodesComeFromTheirGlyphs) {
    FillPlanes(1);
    ShortString text;
    // The explicit length is needed because a string_view made from the bare literal would end at
    // the leading zero byte.
    text.Append(std::string_view("\0\xFF\xB3", 3));
    ScreenFont.DrawText(10, 5, 2, 14, 4, text);
    EXPECT_TRUE(CellShows(10, 5, 0, 0x00, 14, 2));
    EXPECT_TRUE(CellShows(10, 5, 1, 0xFF, 14, 2));
    EXPECT_TRUE(CellShows(10, 5, 2, 0xB3, 14, 2));
}

TEST_F(FontTest, PaperCoversThePictureAndRasterOpApplies) {
    // The background changes from pixel to pixel, so paper that failed to cover it would show up
    // as varied colours inside the cell.
    FillGradient(40);
    ScreenFont.DrawText(2, 1, 3, 12, 4, ShortString("Hi"));
    EXPECT_TRUE(CellShows(2, 1, 0, 'H', 12, 3));
    EXPECT_TRUE(CellShows(2, 1, 1, 'i', 12, 3));

    // XOR on a plain background: ink and paper combine with the old colour.
    FillPlanes(0x5);
    // With this operation ink gives 5 xor 10 = 15 and paper gives 5 xor 3 = 6.
    SetRasterOp(3);
    ScreenFont.DrawText(2, 1, 0x3, 0xA, 4, ShortString("H"));
    SetRasterOp(0);
    EXPECT_TRUE(CellShows(2, 1, 0, 'H', 0x5 ^ 0xA, 0x5 ^ 0x3));
    ExpectDefaultState();
}

TEST_F(FontTest, NoGlyphTableDrawsNothing) {
    ScreenFont.InitGlyphs(nullptr, 19);
    FillPlanes(6);
    // The whole of video memory is compared, so a stray write far from the text is caught as well.
    const Planes before = Snapshot();
    ScreenFont.DrawText(1, 1, 0, 15, 4, ShortString("abc"));
    EXPECT_TRUE(SameAs(before));
}

// A fake video BIOS answering function 1130h with a pointer and a height.
void FakeFontBios(pc::Registers& r) {
    // Other requests leave the registers alone, so the test passes only if InitRom asks for
    // exactly this font.
    if (r.ax == 0x1130 && r.bh() == 0x06) {
        r.es = 0xC000;
        r.bp = 0x1234;
        r.cx = 16;
    }
}

TEST_F(FontTest, InitRomTakesTheBiosPointerAndHeight) {
    const pc::FarPtr old = pc::GetIntVector(0x10);
    pc::SetIntVector(0x10, pc::RegisterFarProc(&FakeFontBios));
    ScreenFont.InitRom();
    // The old vector goes back right after the call, so the fake answers nothing but InitRom.
    pc::SetIntVector(0x10, old);
    EXPECT_EQ(ScreenFont.glyphs, pc::LowPtr(0xC000, 0x1234));
    EXPECT_EQ(ScreenFont.height, 16);
}

TEST_F(FontTest, InitRomFindsTheRomFontOfTheVideoBios) {
    ScreenFont.InitRom();
    // These two are assertions because the comparison below reads 4096 bytes through the pointer.
    ASSERT_EQ(ScreenFont.height, 16);
    ASSERT_NE(ScreenFont.glyphs, nullptr);
    std::ifstream in(std::string(DORVEK_BINARY_DIR) + "/generated/rom_font.bin", std::ios::binary);
    std::vector<uint8_t> rom((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // 256 glyphs of 16 rows make 4096 bytes. The size also sets how far std::equal reads into the
    // font.
    ASSERT_EQ(rom.size(), 4096u);
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), ScreenFont.glyphs));
    // Row 2 of the ROM font starts at line 16.
    FillPlanes(13);
    ScreenFont.DrawText(1, 2, 0, 15, 4, ShortString("A"));
    EXPECT_TRUE(CellShows(1, 2, 0, 'A', 15, 0));
    EXPECT_TRUE(CellUntouched(1, 1, 0, 13));
}

}  // namespace
