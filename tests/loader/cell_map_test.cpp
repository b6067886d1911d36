// How a terminal cell looks on the text screen: the code page 437 glyph for
// each class of Unicode characters, colour pairs that stay apart, and the
// underlines and blinking drawn over the picture of mode 03h.
#include "loader/cell_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loader/dos_screen.h"
#include "platform/base/cp437.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/video_bios.h"
#include "platform/host/monitor_view.h"
#include "tests/loader/terminal_fixtures.h"
#include "tests/loader/text_screen.h"

namespace {

using terminal_test::DosScreenTest;
using text_screen::AttrAt;
using text_screen::CharAt;
using text_screen::Hex;

class CellMapTest : public ::testing::Test {
  protected:
    void SetUp() override { pc::BootTestMachine(); }
};

// What a program prints, as the cells of the first row show it.
TEST_F(CellMapTest, EveryClassOfCharactersHasAGlyphOrAStandIn) {
    struct Case {
        const char* what;
        const char* utf8;
        std::vector<uint8_t> cells;
    };
    const Case cases[] = {
        // ESC ( 0, as curses and vttest draw: ` a-z { | } ~ in the DEC set.
        {"DEC special graphics",
         "\x1b(0`abcdefghijklmnopqrstuvwxyz{|}~\x1b(Bq",
         {0x04, 0xB1, 'H',  'F',  'C',  'L',  0xF8, 0xF1, 'N',  'V',  0xD9,
          0xBF, 0xDA, 0xC0, 0xC5, 0xC4, 0xC4, 0xC4, 0xC4, '_',  0xC3, 0xB4,
          0xC1, 0xC2, 0xB3, 0xF3, 0xF2, 0xE3, '#',  0x9C, 0xFA, 'q'}},
        {"DEC set as Unicode",
         "\xE2\x97\x86\xE2\x89\xA4\xE2\x89\xA5\xE2\x89\xA0\xC2\xA3\xC2\xB7",
         {0x04, 0xF3, 0xF2, '#', 0x9C, 0xFA}},  // ◆≤≥≠£·
        {"currency",
         "\xE2\x82\xAC"
         "5\xC2\xA5\xC2\xA2",
         {'E', '5', 0x9D, 0x9B}},  // €5¥¢
        {"Greek",
         "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\x94\xCE\xA3\xCF\x80\xCE\xA9\xCE\xBB",
         {0xE0, 0xE1, 'y', 0x7F, 0xE4, 0xE3, 0xEA, 'l'}},  // αβγΔΣπΩλ
        {"Latin letters cp437 lacks",
         "\xC4\x85\xC4\x87\xC4\x99\xC5\x82\xC5\x84\xC5\x9B\xC5\xBA\xC5\xBC\xC3\xB5\xC8\x99",
         {'a', 'c', 'e', 'l', 'n', 's', 'z', 'z', 'o', 's'}},  // ąćęłńśźżõș
        {"Latin letters cp437 has",
         "\xC3\xB1\xC3\x91\xC3\xA9\xC3\xBC\xC3\x9F",
         {0xA4, 0xA5, 0x82, 0x81, 0xE1}},  // ñÑéüß
        {"Cyrillic",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\x96\xD1\x91",
         {0xE3, 'p', 'i', 'b', 'e', 't', ' ', 'Z', 0x89}},  // Привет Жё
        {"CJK, two cells each",
         "\xE6\x97\xA5\xE6\x9C\xAC"
         "x",
         {0xFE, ' ', 0xFE, ' ', 'x'}},  // 日本x
        {"emoji, two cells",
         "\xF0\x9F\x98\x80"
         "x",
         {0xFE, ' ', 'x'}},                                                      // 😀x
        {"full-width ASCII", "\xEF\xBC\xA1\xEF\xBC\x91", {'A', ' ', '1', ' '}},  // Ａ１
        {"arrows",
         "\xE2\x86\x90\xE2\x86\x92\xE2\x86\x91\xE2\x86\x93\xE2\x87\x92\xE2\x86\xB5",
         {0x1B, 0x1A, 0x18, 0x19, 0x1A, 0x1B}},  // ←→↑↓⇒↵
        {"bullets and marks",
         "\xE2\x80\xA2\xE2\x97\x8F\xE2\x97\x8B\xE2\x97\xA6\xE2\x96\xAA\xE2\x98\x85\xE2\x9C\x93"
         "\xE2\x9C\x97",
         {0x07, 0x07, 0x09, 0x09, 0xFE, '*', 0xFB, 'x'}},  // •●○◦▪★✓✗
        {"block elements",
         "\xE2\x96\x81\xE2\x96\x84\xE2\x96\x86\xE2\x96\x88\xE2\x96\x8C\xE2\x96\x90\xE2\x96\x91"
         "\xE2\x96\x92\xE2\x96\x93\xE2\x96\x98",
         {'_', 0xDC, 0xDB, 0xDB, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2, 0xDF}},  // ▁▄▆█▌▐░▒▓▘
        {"box drawing: heavy, arcs, dashes, double mixes",
         "\xE2\x94\x8F\xE2\x94\x81\xE2\x94\x93\xE2\x94\x83\xE2\x95\x8B\xE2\x95\xAD\xE2\x95\xAF"
         "\xE2\x95\x90\xE2\x95\xAC\xE2\x95\x92\xE2\x95\xA1\xE2\x94\x84\xE2\x94\xBF\xE2\x95\xB1",
         {0xDA, 0xC4, 0xBF, 0xB3, 0xC5, 0xDA, 0xD9, 0xCD, 0xCE, 0xD5, 0xB5, 0xC4, 0xC5,
          '/'}},  // ┏━┓┃╋╭╯═╬╒╡┄┿╱
        {"punctuation",
         "\xE2\x80\x9C"
         "a\xE2\x80\x9D\xE2\x80\x94\xE2\x80\xA6\xE2\x80\x98",
         {'"', 'a', '"', '-', '.', '\''}},  // “a”—…‘
        {"mathematics",
         "\xE2\x88\x9E\xE2\x88\x9A\xE2\x88\x91\xC2\xB1\xC3\x97\xC3\xB7",
         {0xEC, 0xFB, 0xE4, 0xF1, 'x', 0xF6}},                         // ∞√∑±×÷
        {"control pictures", "\xE2\x90\x9B\xE2\x90\xA3", {'E', '_'}},  // ␛␣
        {"braille by its dots", "\xE2\xA0\x80\xE2\xA3\xBF\xE2\xA0\x81", {' ', 0xDB, 0xB0}},
        {"no look-alike at all",
         "\xE0\xB8\x81"
         "x",
         {0xFE, 'x'}},  // Thai ก
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + Hex(c.utf8));
        loader::DosScreen screen;
        screen.Feed(c.utf8);
        screen.Present();
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_EQ(CharAt(0, static_cast<int>(i)), c.cells[i]) << "column " << i;
        }
    }
}

TEST_F(CellMapTest, TheCodePagesOwnCharactersKeepTheirCodes) {
    // Look-alikes never shadow a character the code page has.
    for (int i = 1; i < 256; ++i) {
        const char32_t u = pc::kCp437ToUnicode[i];
        const int expected = i == 0x20 ? ' ' : i;
        EXPECT_EQ(loader::ScreenCharacter(u), expected) << "code " << i;
    }
}

TEST_F(CellMapTest, NoCharacterButTheQuestionMarkShowsAsOne) {
    // U+FFFD, the replacement for bytes that are not UTF-8, is drawn as a
    // question mark in a diamond; every other character shows as itself, a
    // look-alike or the box.
    for (char32_t u = 1; u < 0x30000; ++u) {
        if (u == '?' || u == 0xFF1F || u == 0xFFFD || u == 0x2047) continue;  // ? ？ ⁇
        if (loader::ScreenCharacter(u) == '?')
            ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(u);
    }
}

// Colours set with ESC [ ... m, as the attribute byte of the first cell.
TEST_F(CellMapTest, ColourPairsThatDifferStayApart) {
    struct Case {
        const char* what;
        const char* sgr;
        uint8_t attr;
    };
    const Case cases[] = {
        // Default text on light greys of the 256 colours: dark grey on grey.
        {"default on 250", "48;5;250", 0x78},
        {"default on 252", "48;5;252", 0x78},
        {"default on 255, a bright background shown dark", "48;5;255", 0x78},
        {"default on light grey (vim's LightGrey selection)", "48;5;7", 0x78},
        {"default on RGB grey", "48;2;180;180;180", 0x78},
        {"light grey on bright white", "37;107", 0x78},
        {"darker grey on lighter grey", "38;5;252;48;5;253", 0x78},
        // Lighter text stays lighter than its background.
        {"lighter grey on grey", "38;5;251;48;5;248", 0x7F},
        {"dark grey on black", "38;5;236;48;5;232", 0x08},
        {"black on the default background", "30", 0x08},
        {"blue on bright blue, shown dark", "34;104", 0x01 << 4 | 0x00},
        {"RGB reds: the lighter one light red", "38;2;200;0;0;48;2;170;0;0", 0x4C},
        // Colours chosen alike stay alike; pairs apart already stay as they are.
        {"grey on grey, both indexed 7", "37;47", 0x77},
        {"the same 256 colour twice", "38;5;250;48;5;250", 0x77},
        {"bright white on grey", "97;47", 0x7F},
        {"bold black on black", "1;30;40", 0x08},
        {"reverse of the defaults", "7", 0x70},
        {"reverse of brown", "7;33", 0x60},
        {"vim's DarkGrey selection: dark grey shows light grey, not the default black, so the "
         "selection stays visible; the text, meant lighter, stays lighter",
         "48;5;242", 0x7F},
        {"a background darker than dark grey goes to black", "48;5;236", 0x07},
        {"bright black chosen as background shows light grey", "100", 0x7F},
        // SGR 5: the attribute's bit 7, which blinks.
        {"blink", "5", 0x87},
        {"bold blinking red on blue", "1;5;31;44", 0x9C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.sgr);
        loader::DosScreen screen;
        screen.Feed(std::string("\x1b[") + c.sgr + "mX");
        screen.Present();
        EXPECT_EQ(AttrAt(0, 0), c.attr);
    }
}

TEST_F(CellMapTest, BlinkSetsTheAttributesBit7) {
    struct Case {
        const char* what;
        bool bold, reverse, blink;
        uint8_t attr;
    };
    static constexpr Case kCases[] = {
        {"blink", false, false, true, 0x87},
        {"bold blink", true, false, true, 0x8F},
        {"reverse blink", false, true, true, 0xF0},
        {"no blink", false, false, false, 0x07},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        loader::CellColours colours;
        colours.bold = c.bold;
        colours.reverse = c.reverse;
        colours.blink = c.blink;
        EXPECT_EQ(loader::TextAttribute(colours), c.attr);
    }
}

// The text screen as the loader's display shows it: mode 03h, blinking on,
// the cursor in its dark phase.
class CellPictureTest : public CellMapTest {
  protected:
    void SetUp() override {
        CellMapTest::SetUp();
        pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, 0x03);
        pc::ShowDosTextScreen();
        ASSERT_NE(pc::Vga().attr.mode_control & 0x08, 0) << "the DOS text screen blinks";
        for (int i = 0; i < 80 * 25; ++i) {
            pc::SetMemB(0xB800, static_cast<uint16_t>(i * 2), ' ');
            pc::SetMemB(0xB800, static_cast<uint16_t>(i * 2 + 1), 0x07);
        }
    }
    void Put(int row, int col, uint8_t ch, uint8_t attr, bool underlined) {
        pc::SetMemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2), ch);
        pc::SetMemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2 + 1), attr);
        underlined_[row * 80 + col] = underlined ? 1 : 0;
    }
    // The picture in RGB with the underlines and the rows' sizes drawn over
    // it (as the display takes it) or without.
    std::vector<uint8_t> Picture(bool blink_phase, bool with_underlines) {
        pc::Vga().SetFramePhases(blink_phase, false);
        pc::MonitorView view;
        if (with_underlines) {
            view.SetOverlay(
                [this](const pc::VgaAdapter& vga, const uint8_t* low, pc::MonitorPicture& picture) {
                    loader::DrawTerminalOverlay(vga, low, underlined_, line_sizes_, picture);
                });
        }
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = view.Take(w, h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 400);
        return rgb;
    }
    static uint32_t At(const std::vector<uint8_t>& rgb, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 640 + x) * 3;
        return static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    }
    uint8_t underlined_[80 * 25] = {};
    uint8_t line_sizes_[25] = {};
};

// Each pixel of a double-size row is the one of the plain picture at half its
// column, and for double height at half its scan line in the top or the
// bottom half of the row; an underline widens with its character.
TEST_F(CellPictureTest, DoubleSizeRowsShowTheirFirstFortyCellsTwiceAsLarge) {
    struct Row {
        int row;
        uint8_t size;
        int first_line;  // the scan line of the plain row shown at the top
        bool doubled_lines;
    };
    static constexpr Row kRows[] = {
        {2, loader::kDoubleWidth, 0, false},
        {5, loader::kDoubleHeightTop, 0, true},
        {6, loader::kDoubleHeightBottom, 8, true},
    };
    for (const Row& r : kRows) {
        const char* text = "Wide Tall g_";
        for (int c = 0; text[c]; ++c) Put(r.row, c, static_cast<uint8_t>(text[c]), 0x1E, c == 11);
        Put(r.row, 45, 'Z', 0x07, false);      // beyond the 40 shown
        Put(r.row + 10, 3, 'K', 0x07, false);  // a single-size row below
    }
    const std::vector<uint8_t> plain = Picture(true, true);  // all rows single size
    for (const Row& r : kRows) line_sizes_[r.row] = r.size;
    const std::vector<uint8_t> drawn = Picture(true, true);
    int wrong = 0, off_rows = 0;
    for (int y = 0; y < 400; ++y) {
        const Row* sized = nullptr;
        for (const Row& r : kRows) {
            if (y / 16 == r.row) sized = &r;
        }
        for (int x = 0; x < 640; ++x) {
            if (!sized) {
                off_rows += At(drawn, x, y) != At(plain, x, y);
                continue;
            }
            const int line = y % 16;
            const int from_y =
                sized->row * 16 + (sized->doubled_lines ? sized->first_line + line / 2 : line);
            wrong += At(drawn, x, y) != At(plain, x / 2, from_y);
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels not from half the column and line";
    EXPECT_EQ(off_rows, 0) << "single-size rows are as they were";
    EXPECT_EQ(At(drawn, 22 * 8 + 3, 2 * 16 + 14), 0xFFFF55u) << "the underline, twice as wide";
}

TEST_F(CellPictureTest, AnUnderlineIsScanLine14InTheForegroundColour) {
    struct Cell {
        int row, col;
        uint8_t ch, attr;
        bool underlined;
        uint32_t line_colour;  // of scan line 14 when underlined
    };
    static constexpr Cell kCells[] = {
        {0, 0, 'A', 0x1E, true, 0xFFFF55},    // yellow on blue
        {0, 1, 'B', 0x1E, false, 0},          // the same, not underlined
        {3, 40, 'g', 0x07, true, 0xAAAAAA},   // a descender under the line
        {24, 79, ' ', 0x4A, true, 0x55FF55},  // a blank cell is underlined too
        {12, 7, '_', 0x70, true, 0x000000},   // black on grey
    };
    for (const Cell& c : kCells) Put(c.row, c.col, c.ch, c.attr, c.underlined);
    const std::vector<uint8_t> plain = Picture(true, false);
    const std::vector<uint8_t> drawn = Picture(true, true);
    int changed_elsewhere = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Cell* under = nullptr;
            for (const Cell& c : kCells) {
                if (c.underlined && y == c.row * 16 + 14 && x / 8 == c.col) under = &c;
            }
            if (under) {
                EXPECT_EQ(At(drawn, x, y), under->line_colour)
                    << "cell " << under->row << "," << under->col << " x " << x;
            } else if (At(drawn, x, y) != At(plain, x, y)) {
                ++changed_elsewhere;
            }
        }
    }
    EXPECT_EQ(changed_elsewhere, 0) << "pixels off the underlines";
}

TEST_F(CellPictureTest, BlinkingCellsBlinkWithTheirUnderlineOrShowBright) {
    // Bright red on blue, blinking (bit 7), underlined.
    loader::CellColours colours;
    colours.fg_kind = colours.bg_kind = loader::CellColours::kIndexed;
    colours.fg_index = 9;  // bright red
    colours.bg_index = 4;  // blue
    colours.blink = true;
    const uint8_t attr = loader::TextAttribute(colours);
    ASSERT_EQ(attr, 0x9C);
    Put(5, 3, 'W', attr, true);
    auto count = [](const std::vector<uint8_t>& rgb, uint32_t colour) {
        int n = 0;
        for (int y = 5 * 16; y < 6 * 16; ++y) {
            for (int x = 3 * 8; x < 4 * 8; ++x) n += At(rgb, x, y) == colour;
        }
        return n;
    };
    struct Phase {
        const char* what;
        bool blink_enabled, blink_phase;
        int red_at_least, red_at_most;  // pixels of the cell in 0xFF5555
        uint32_t background;
    };
    // 'W' of the ROM font has more than 8 lit pixels besides the line.
    static constexpr Phase kPhases[] = {
        {"blinking, lit", true, true, 8 + 9, 8 * 16 - 1, 0x0000AA},
        {"blinking, dark: no glyph, no line", true, false, 0, 0, 0x0000AA},
        {"blinking off, lit: bright background", false, true, 8 + 9, 8 * 16 - 1, 0x5555FF},
        {"blinking off, dark phase: still shown", false, false, 8 + 9, 8 * 16 - 1, 0x5555FF},
    };
    for (const Phase& p : kPhases) {
        SCOPED_TRACE(p.what);
        uint8_t& mc = pc::Vga().attr.mode_control;
        mc = static_cast<uint8_t>(p.blink_enabled ? mc | 0x08 : mc & ~0x08);
        const std::vector<uint8_t> rgb = Picture(p.blink_phase, true);
        const int red = count(rgb, 0xFF5555);
        EXPECT_GE(red, p.red_at_least);
        EXPECT_LE(red, p.red_at_most);
        EXPECT_EQ(red + count(rgb, p.background), 8 * 16) << "only the two colours";
        if (p.red_at_least > 0) {
            for (int x = 24; x < 32; ++x) EXPECT_EQ(At(rgb, x, 5 * 16 + 14), 0xFF5555u) << x;
        }
    }
}

// The colours and characters a program writes, through the terminal's screen.

TEST_F(DosScreenTest, ColoursBecomeTextAttributes) {
    struct Case {
        const char* sgr;  // parameters of ESC [ ... m
        uint8_t attr;
    };
    const Case cases[] = {
        {"0", 0x07},         // default colours
        {"1", 0x0F},         // bold: bright foreground
        {"31", 0x04},        // red
        {"32", 0x02},        // green
        {"33", 0x06},        // yellow is brown
        {"34", 0x01},        // blue
        {"35", 0x05},        // magenta
        {"36", 0x03},        // cyan
        {"37", 0x07},        // white is light grey
        {"1;32", 0x0A},      // bold green
        {"91", 0x0C},        // bright red
        {"97", 0x0F},        // bright white
        {"44;33", 0x16},     // brown on blue
        {"104", 0x17},       // a bright background shows dark: bit 7 blinks
        {"7", 0x70},         // reverse of the default colours
        {"1;7", 0x70},       // bright foreground reversed onto a background loses its brightness
        {"7;31;42", 0x42},   // red on green reversed
        {"38;5;9", 0x0C},    // indexed 0-15 through the 256-colour form
        {"38;5;21", 0x01},   // cube blue (0, 0, 255) is nearest to dark blue
        {"38;5;240", 0x08},  // grey ramp (88, 88, 88)
        {"38;5;252", 0x07},  // light grey (208, 208, 208)
        {"38;2;255;255;85", 0x0E},
        {"38;2;0;0;170", 0x01},
        {"48;2;170;85;0", 0x67},
        {"31;39", 0x07},  // default foreground again
        {"41;49", 0x07},  // default background again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgr);
        loader::DosScreen screen;
        screen.Feed(std::string("\x1b[") + c.sgr + "mX\x1b[0mY");
        screen.Present();
        EXPECT_EQ(CharAt(0, 0), 'X');
        EXPECT_EQ(AttrAt(0, 0), c.attr);
        EXPECT_EQ(AttrAt(0, 1), 0x07) << "after ESC [0m";
    }
}

TEST_F(DosScreenTest, NearestTextColourOfRgb) {
    struct Case {
        uint8_t r, g, b, colour;
    };
    const Case cases[] = {
        {0, 0, 0, 0},       {255, 255, 255, 15}, {0xAA, 0x55, 0x00, 6}, {200, 0, 0, 4},
        {250, 90, 90, 12},  {90, 90, 90, 8},     {0, 180, 180, 3},      {60, 255, 60, 10},
        {170, 170, 170, 7}, {240, 80, 250, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        EXPECT_EQ(loader::NearestTextColour(c.r, c.g, c.b), c.colour);
    }
}

TEST_F(DosScreenTest, CharactersBecomeCodePage437) {
    struct Case {
        const char* utf8;
        std::vector<uint8_t> cells;
    };
    const Case cases[] = {
        {"abc", {'a', 'b', 'c'}},
        {"\xC3\xA9t\xC3\xA9", {0x82, 't', 0x82}},                         // été
        {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", {0xDA, 0xC4, 0xBF}},     // ┌─┐
        {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", {0xC9, 0xCD, 0xBB}},     // ╔═╗
        {"\xE2\x95\xAD\xE2\x95\xAE", {0xDA, 0xBF}},                       // ╭╮ as ┌┐
        {"\xE2\x94\x83\xE2\x94\x81", {0xB3, 0xC4}},                       // ┃━ as │─
        {"\xE2\x99\xA5\xE2\x80\xA2\xE2\x86\x91", {0x03, 0x07, 0x18}},     // ♥•↑
        {"\xE2\x96\x91\xE2\x96\x88\xC2\xB0", {0xB0, 0xDB, 0xF8}},         // ░█°
        {"\xE2\x80\x9Cq\xE2\x80\x9D\xE2\x80\x94", {'"', 'q', '"', '-'}},  // “q”—
        {"\xE6\x97\xA5x", {0xFE, ' ', 'x'}},  // a double-width character the code page lacks: a box
        // DEC line drawing, as curses draws boxes on a terminal without UTF-8.
        {"\x1b(0lqk\x1b(Bx", {0xDA, 0xC4, 0xBF, 'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.utf8));
        loader::DosScreen screen;
        screen.Feed(c.utf8);
        screen.Present();
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_EQ(CharAt(0, static_cast<int>(i)), c.cells[i]) << "column " << i;
        }
    }
}

}  // namespace
