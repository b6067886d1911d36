// The terminal's screen as DosScreen keeps it: text mode and the cursor in
// low memory, scrolling regions and line editing in its own grid, the
// scrollback and its view, selections shown reversed, underline, and the
// answers the terminal gives itself.
#include "loader/dos_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "tests/loader/terminal_fixtures.h"
#include "tests/loader/text_screen.h"

namespace {

using terminal_test::DosScreenTest;
using text_screen::AttrAt;
using text_screen::CharAt;
using text_screen::Cursor;
using text_screen::Row;

using text_screen::Printable;
// Lines "line 1" to "line n", each ending in CR LF.
std::string Numbered(int n) {
    // The last CR LF leaves the cursor on an empty row, so n lines take n + 1 rows. On a 25-row
    // screen n - 24 of them scroll off: 6 for 30, 176 for 200. The history counts in the tests
    // below rest on this.
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

class DosScreenGridTest : public ::testing::Test {
  protected:
    // Present and Restore write to the emulated PC's low memory, so a machine has to exist before
    // a test makes a screen.
    void SetUp() override { pc::BootTestMachine(); }
};

// Five lettered rows, then what a program does to them.
TEST_F(DosScreenGridTest, RegionsAndLineEditing) {
    struct Case {
        const char* name;
        const char* bytes;
        // Only the rows listed are compared; a shorter list leaves the rest of the screen
        // unchecked.
        std::vector<std::string> rows;  // the first rows of the screen
    };
    // Setting a scroll region also homes the cursor, so the cases that need a position move there
    // afterwards. In the first one, region 2 to 4 with a line feed on row 4 drops B, moves C and D
    // up, blanks row 4 and leaves E alone. In the last one, margins 2 to 4 of "abcdef" lose the b,
    // c and d move left, and the blank enters at column 4 before the untouched "ef".
    const Case cases[] = {
        {"a line feed at the region's bottom scrolls only the region",
         "\x1b[2;4r\x1b[4;1H\n",
         {"A", "C", "D", "", "E"}},
        {"reverse index at the region's top", "\x1b[2;4r\x1b[2;1H\x1bM", {"A", "", "B", "C", "E"}},
        {"insert line", "\x1b[2;1H\x1b[L", {"A", "", "B", "C", "D", "E"}},
        {"delete two lines", "\x1b[2;1H\x1b[2M", {"A", "D", "E", ""}},
        {"insert line inside a region drops its last row",
         "\x1b[2;4r\x1b[3;1H\x1b[L",
         {"A", "B", "", "C", "E"}},
        {"scroll up (SU) in a region", "\x1b[1;3r\x1b[2S", {"C", "", "", "D", "E"}},
        {"scroll down (SD)", "\x1b[T", {"", "A", "B", "C", "D", "E"}},
        {"delete characters", "\x1b[1;1Habcdef\x1b[1;2H\x1b[2P", {"adef", "B"}},
        {"insert characters", "\x1b[1;1Habcdef\x1b[1;2H\x1b[2@", {"a  bcdef", "B"}},
        {"erase in line keeps the rest", "\x1b[1;1Habcdef\x1b[1;3H\x1b[K", {"ab", "B"}},
        {"erase below", "\x1b[3;1H\x1b[J", {"A", "B", "", "", ""}},
        {"a screen alignment pattern", "\x1b#8", {std::string(80, 'E'), std::string(80, 'E')}},
        {"REP repeats the character before it", "\x1b[1;2H+\x1b[3b", {"A++++"}},
        {"REP repeats a blank", "\x1b[1;1H \x1b[bx", {"  x"}},
        {"REP right after REP repeats nothing", "\x1b[1;1H+\x1b[0b\x1b[10b", {"++"}},
        {"REP after a control repeats nothing", "\x1b[1;1H+\r\x1b[5b", {"+"}},
        {"scroll left (SL) in the scroll region",
         "\x1b[1;1Habc\x1b[2;1Hdef\x1b[2;3r\x1b[2 @",
         {"abc", "f", "", "D"}},
        {"scroll right (SR), 0 and none counting 1",
         "\x1b[2;1Hdef\x1b[2 A\x1b[0 A\x1b[ A",
         {"    A", "    def", "    C", "    D", "    E"}},
        {"a guarded area (SPA to EPA) outlasts ED, EL and ECH",
         "\x1b[1;1H\x1bVab\x1bWc\x1b[2J\x1b[2K\x1b[1;1H\x1b[5X",
         {"ab", "", "", "", ""}},
        {"protected cells (DECSCA) outlast a selective erase",
         "\x1b[1;1H\x1b[1\"qab\x1b[0\"qc\x1b[?2K\x1b[2;1H\x1b[2K",
         {"ab", "", "C"}},
        {"but not ED", "\x1b[1;1H\x1b[1\"qab\x1b[2J", {"", "", ""}},
        {"SL within left and right margins",
         "\x1b[1;1Habcdef\x1b[?69h\x1b[2;4s\x1b[1;2r\x1b[1 @",
         {"acd ef", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loader::DosScreen screen;
        // No line end after E, so the cursor stays on the fifth row, just after the letter. Cases
        // that depend on a position set their own.
        screen.Feed("A\r\nB\r\nC\r\nD\r\nE");
        screen.Feed(c.bytes);
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            EXPECT_EQ(screen.LineText(static_cast<int>(r)), c.rows[r]) << "row " << r;
        }
        // This also covers the region 1 to 3, whose top row is the screen's own: two rows leave it
        // and still none may reach the scrollback.
        EXPECT_EQ(screen.HistoryLines(), 0) << "nothing scrolls off the whole screen";
    }
}

TEST_F(DosScreenGridTest, ARepeatOfACharacterWithoutWidthEndsAtOnce) {
    // libvterm repeats its last glyph by that glyph's width: one of no width
    // before a REP would keep the loader in that loop for good.
    const char* const before[] = {
        "\xcc\x81",      // a combining acute accent with nothing to combine with
        "\xe2\x80\x8b",  // a zero-width space
    };
    for (const char* glyph : before) {
        SCOPED_TRACE(Printable(glyph));
        loader::DosScreen screen;
        // The glyph is fed at the home position of a new screen, so there is no earlier character
        // for it to combine with or for REP to fall back on.
        screen.Feed(std::string("\x1b[1;1H") + glyph + "\x1b[3b");
        // Getting this far shows that Feed returned; the text then shows that the parser is back
        // in its normal state and takes the next sequence.
        screen.Feed("\x1b[2;1Hstill here");
        EXPECT_EQ(screen.LineText(1), "still here");
    }
}

TEST_F(DosScreenGridTest, LinesOffTheTopGoToTheScrollback) {
    loader::DosScreen screen;
    screen.Feed(Numbered(200));
    // 201 rows written, the last one empty: 176 above the screen.
    ASSERT_EQ(screen.HistoryLines(), 176);
    // Row numbers run through both stores: 0 is the screen's top row, -1 the newest line of the
    // scrollback and -HistoryLines() the oldest. A row outside that range reads as empty text.
    EXPECT_EQ(screen.LineText(-176), "line 1");
    EXPECT_EQ(screen.LineText(-1), "line 176");
    EXPECT_EQ(screen.LineText(0), "line 177");
    EXPECT_EQ(screen.LineText(23), "line 200");
    EXPECT_EQ(screen.LineText(-177), "") << "before the oldest";
    EXPECT_EQ(screen.LineText(25), "");
    EXPECT_EQ(screen.LineText(-176, 2, 4), "ne");
    EXPECT_EQ(screen.LinesScrolledOff(), 176);

    // A scroll region short of the whole screen keeps what scrolls out of it.
    screen.Feed("\x1b[1;24r\x1b[24;1H" + std::string(30, '\n') + "\x1b[r");
    // Thirty line feeds at the bottom of a region of rows 1 to 24 push lines out past the screen's
    // top row, yet the count stays, because the region leaves out row 25.
    EXPECT_EQ(screen.HistoryLines(), 176);
    // So does clearing the screen.
    screen.Feed("\x1b[2J");
    EXPECT_EQ(screen.HistoryLines(), 176);
    EXPECT_EQ(screen.LineText(-1), "line 176");

    // ED 3 (what `clear` sends after clearing the screen) erases the
    // scrollback, which fills again from its lines.
    screen.Feed("\x1b[H\x1b[2Jtop\x1b[3J");
    EXPECT_EQ(screen.HistoryLines(), 0);
    EXPECT_EQ(screen.LineText(0), "top") << "the screen stays";
    screen.Feed("\r\n" + Numbered(10100));
    EXPECT_EQ(screen.HistoryLines(), 10000);
    EXPECT_EQ(screen.LineText(-1), "line 10076");
}

TEST_F(DosScreenGridTest, TheViewShowsTheScrollbackInLowMemory) {
    loader::DosScreen screen;
    screen.Restore();
    screen.Feed(Numbered(200));
    screen.ScrollView(1000);
    EXPECT_EQ(screen.ViewOffset(), 176) << "clamped to the history";
    screen.Present();
    EXPECT_EQ(Row(0), "line 1");
    EXPECT_EQ(Row(24), "line 25");
    // Bit 2000h of the cursor type word hides the cursor. Without it the cursor would blink on a
    // scrollback line that it has nothing to do with.
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorTypeOfs) & 0x2000, 0x2000)
        << "the cursor's row is not in the view";

    // New output keeps the view on the same lines.
    screen.Feed("more\r\n");
    screen.Present();
    EXPECT_EQ(screen.ViewOffset(), 177);
    EXPECT_EQ(Row(0), "line 1");

    screen.ScrollView(-170);
    screen.Present();
    EXPECT_EQ(Row(0), "line 171");
    EXPECT_EQ(Row(7), "line 178") << "the live screen's top row, 7 rows down";
    screen.Feed("\x1b[3;5H");
    screen.Present();
    // The cursor's row is in the view again, so the hiding bit must be gone.
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorTypeOfs), 0x0607);
    // Screen row 2 (zero-based) plus the offset of 7 is view row 9; column 5 is 4 counted from
    // zero. The word holds the row in its high byte.
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorPosOfs), 9 << 8 | 4)
        << "the cursor where the view has its row";
    // Puts the cursor back on the last row, so that the position checked at the end is row 24,
    // column 0, with no offset added.
    screen.Feed("\x1b[25;1H");
    screen.ScrollViewToBottom();
    screen.Present();
    EXPECT_EQ(screen.ViewOffset(), 0);
    EXPECT_EQ(Row(23), "more");
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorPosOfs), 24 << 8);
}

TEST_F(DosScreenGridTest, TheScrollbackKeepsTheNewestTenThousandLines) {
    loader::DosScreen screen;
    screen.Feed(Numbered(10100));
    // 10076 lines scrolled off; the oldest 76 are gone.
    EXPECT_EQ(screen.HistoryLines(), 10000);
    EXPECT_EQ(screen.LinesScrolledOff(), 10076);
    EXPECT_EQ(screen.LineText(-10000), "line 77");
    EXPECT_EQ(screen.LineText(-1), "line 10076");
    EXPECT_EQ(screen.LineText(0), "line 10077");
}

TEST_F(DosScreenGridTest, TheAlternateScreenKeepsThePrimaryAndHasNoScrollback) {
    // The three mode numbers differ in what they do with the cursor and with clearing, but the
    // scrollback and the view must behave alike under all of them.
    for (const char* mode : {"1049", "47", "1047"}) {
        SCOPED_TRACE(mode);
        loader::DosScreen screen;
        screen.Feed(Numbered(30));
        ASSERT_EQ(screen.HistoryLines(), 6);
        // The view is moved back first, so that the switch has an offset to drop.
        screen.ScrollView(3);
        screen.Feed(std::string("\x1b[?") + mode + "h");
        EXPECT_TRUE(screen.CurrentModes().alt_screen);
        EXPECT_EQ(screen.ViewOffset(), 0) << "the view is on the alternate screen";
        // More lines than the alternate screen has rows, so lines do leave its top; they must go
        // nowhere rather than join the primary's scrollback.
        screen.Feed("\x1b[H\x1b[2Jfull screen" + Numbered(40));
        EXPECT_EQ(screen.HistoryLines(), 0);
        screen.ScrollView(5);
        // With a history of 0 the view is clamped to 0, so the primary's lines can't be scrolled
        // into sight from here.
        EXPECT_EQ(screen.ViewOffset(), 0);
        screen.Feed(std::string("\x1b[?") + mode + "l");
        EXPECT_FALSE(screen.CurrentModes().alt_screen);
        // The primary's six lines were only out of reach, not erased: the count and both ends of
        // the text come back as they were before the switch.
        EXPECT_EQ(screen.HistoryLines(), 6);
        EXPECT_EQ(screen.LineText(-6), "line 1");
        EXPECT_EQ(screen.LineText(0), "line 7");
        EXPECT_EQ(screen.LineText(23), "line 30");
    }
}

TEST_F(DosScreenGridTest, AHighlightShowsReversed) {
    loader::DosScreen screen;
    // The 30 lines leave six in the history and the cursor on the empty last row, where "green"
    // then stands at row 24, columns 0 to 4.
    screen.Feed(Numbered(30) + "\x1b[32mgreen");
    // From the middle of the oldest line in the history down into the screen,
    // given end first.
    screen.SetHighlight(0, 2, -6, 5);
    // An offset of 6 puts history line -6 on view row 0 and screen row 0 on view row 6. Highlight
    // positions are in line numbers, not view rows, so the checks below add 6 to them.
    screen.ScrollView(6);
    screen.Present();
    EXPECT_EQ(AttrAt(0, 4), 0x07);
    // Reversing swaps the two halves of the attribute byte: 07h, grey on black, becomes 70h.
    EXPECT_EQ(AttrAt(0, 5), 0x70);
    // Rows before the last one are reversed out to column 79, blanks after the text included.
    EXPECT_EQ(AttrAt(0, 79), 0x70);
    EXPECT_EQ(AttrAt(3, 0), 0x70);
    EXPECT_EQ(AttrAt(6, 1), 0x70);
    EXPECT_EQ(AttrAt(6, 2), 0x07) << "the end is not in the range";
    screen.ScrollViewToBottom();
    screen.SetHighlight(24, 1, 24, 3);
    screen.Present();
    // Columns 1 and 2 are the range here; 0 and 3 on either side keep the plain green, 02h.
    EXPECT_EQ(AttrAt(24, 0), 0x02);
    EXPECT_EQ(AttrAt(24, 1), 0x20) << "green on black reversed";
    EXPECT_EQ(AttrAt(24, 3), 0x02);
    screen.SetHighlight(0, 0, 0, 0);
    screen.Present();
    EXPECT_EQ(AttrAt(24, 1), 0x02) << "an empty range shows none";
}

// Present writes again only the rows whose lines changed: after each step
// of a session, the text screen, its underlines, its rows' sizes and the
// cursor are what a screen that never presented before shows for the same
// steps.
TEST_F(DosScreenGridTest, APresentAfterEachChangeShowsWhatAWholeOneShows) {
    using Step = std::function<void(loader::DosScreen&)>;
    // The step takes its own copy of the bytes, because it runs long after the argument given here
    // is gone.
    const auto feed = [](std::string bytes) {
        return [bytes](loader::DosScreen& s) { s.Feed(bytes); };
    };
    // The steps form one session and their order matters: the view back needs the scrollback of
    // the first step, and the highlight must be set before text is written under it. A new step
    // changes what every later one is compared on.
    const std::vector<std::pair<const char*, Step>> steps = {
        {"lines into the scrollback", feed(Numbered(30))},
        {"text and underlines", feed("\x1b[5;1Hhello \x1b[4munder\x1b[0m more plain text")},
        {"a scroll region", feed("\x1b[3;10r\x1b[10;1H\n\n\x1b[r")},
        {"inserted lines", feed("\x1b[2;1H\x1b[2L")},
        {"deleted characters", feed("\x1b[5;3H\x1b[5P")},
        {"double width and height", feed("\x1b[7;1H\x1b#6wide\x1b[12;1H\x1b#3big\r\n\x1b#4big")},
        {"a line feed moves the sizes", feed("\x1b[25;1H\n\n")},
        {"the alternate screen", feed("\x1b[?1049h\x1b[Halt screen\x1b[4;4Hx")},
        {"back to the primary", feed("\x1b[?1049l")},
        {"a view back", [](loader::DosScreen& s) { s.ScrollView(4); }},
        {"output while viewing back", feed("new line\r\n")},
        {"a row changed while viewing back", feed("\x1b[2;1Hchanged")},
        {"the scrollback erased", feed("\x1b[3J")},
        {"a highlight", [](loader::DosScreen& s) { s.SetHighlight(2, 3, 4, 10); }},
        {"more text under the highlight", feed("\x1b[3;1Hover the highlight")},
        {"no highlight", [](loader::DosScreen& s) { s.SetHighlight(0, 0, 0, 0); }},
        {"the reverse screen", feed("\x1b[?5h")},
        {"the normal screen", feed("\x1b[?5l")},
        {"scroll left", feed("\x1b[9;1Habcdefgh\x1b[2 @")},
        {"a repeat and a wide character", feed("\x1b[15;5Habc\x1b[3b \xe4\xb8\xad")},
        {"erase below and in line", feed("\x1b[20;1H\x1b[J\x1b[1;4H\x1b[K")},
        {"a reset", feed("\x1b"
                         "c")},
        {"a screenful", feed(Numbered(26))},
    };
    struct Shown {
        std::vector<uint8_t> text;
        std::vector<uint8_t> underlines, sizes;
        uint16_t cursor = 0;
        bool operator==(const Shown&) const = default;
    };
    // Copies everything out, since both screens present into the same low memory and the second
    // would overwrite what the first one showed.
    const auto shown = [](const loader::DosScreen& s) {
        Shown out;
        // B8000h is the linear address of the colour text screen at segment B800h. Each cell is
        // two bytes there, character then attribute, hence the factor 2 below.
        const uint8_t* text = pc::LowMemory() + 0xB8000;
        out.text.assign(text, text + loader::DosScreen::kRows * loader::DosScreen::kColumns * 2);
        out.underlines.assign(s.UnderlineMap(), s.UnderlineMap() + loader::DosScreen::kRows *
                                                                       loader::DosScreen::kColumns);
        out.sizes.assign(s.LineSizes(), s.LineSizes() + loader::DosScreen::kRows);
        out.cursor = Cursor();
        return out;
    };
    loader::DosScreen screen;
    screen.Restore();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].first);
        steps[i].second(screen);
        screen.Present();
        // Has to be taken before the other screen presents. While the two agree, that Present
        // leaves the memory as this screen left it, so the next round still starts from this
        // screen's own rows.
        const Shown got = shown(screen);
        loader::DosScreen whole;
        // Replays the session from the start without presenting in between, so the one Present
        // that follows has no earlier one whose rows it could rely on.
        for (std::size_t k = 0; k <= i; ++k) steps[k].second(whole);
        whole.Present();
        const Shown want = shown(whole);
        // Compared row by row so that a failure names the row: 160 bytes of text (80 cells of two
        // bytes) and 80 underline entries in each.
        for (int r = 0; r < loader::DosScreen::kRows; ++r) {
            const auto row = [r](const std::vector<uint8_t>& v, int width) {
                return std::vector<uint8_t>(v.begin() + r * width, v.begin() + (r + 1) * width);
            };
            EXPECT_EQ(row(got.text, 160), row(want.text, 160)) << "row " << r;
            EXPECT_EQ(row(got.underlines, 80), row(want.underlines, 80)) << "row " << r;
        }
        EXPECT_EQ(got.sizes, want.sizes);
        EXPECT_EQ(got.cursor, want.cursor);
    }
}

TEST_F(DosScreenGridTest, TheRenditionReachesTheCells) {
    struct Case {
        const char* sgr;
        loader::CellColours colours;
    };
    loader::CellColours blink, underline, both;
    blink.blink = true;
    underline.underline = true;
    // Sets the same fields as the parameters 1, 4, 5 and 31 of the third case; 31 is the indexed
    // colour 1.
    both.blink = both.underline = both.bold = true;
    both.fg_kind = loader::CellColours::kIndexed;
    both.fg_index = 1;
    const Case cases[] = {{"5", blink}, {"4", underline}, {"1;4;5;31", both}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgr);
        loader::DosScreen screen;
        screen.Feed(std::string("\x1b[") + c.sgr + "mX\x1b[0mY");
        screen.Present();
        // The expected byte comes from TextAttribute, so this checks that the parsed rendition
        // reaches the cell, not how colours map to attributes.
        EXPECT_EQ(AttrAt(0, 0), loader::TextAttribute(c.colours));
        EXPECT_EQ(screen.UnderlineMap()[0], c.colours.underline ? 1 : 0);
        // The Y after the SGR 0 shows that the rendition ends with the reset and does not run into
        // the next cell.
        EXPECT_EQ(screen.UnderlineMap()[1], 0);
        EXPECT_EQ(AttrAt(0, 1), 0x07);
    }
    // The map is of the view: the underlined line 25 rows back.
    loader::DosScreen screen;
    screen.Feed("\x1b[4mU\x1b[0m\r\n" + Numbered(30));
    // Scrolls by the whole history, which brings the oldest line, the underlined U, to view row 0.
    screen.ScrollView(screen.HistoryLines());
    screen.Present();
    EXPECT_EQ(screen.UnderlineMap()[0], 1);
    // An erase takes the pen's colours, not its underline.
    screen.ScrollViewToBottom();
    screen.Feed("\x1b[4;44m\x1b[2K\x1b[0m");
    screen.Present();
    // SGR 44 is a blue background, 1 in the high half, over the default grey 7. Column 10 of the
    // cursor's row was never written, so its colour can only come from the erase.
    EXPECT_EQ(AttrAt(24, 10), 0x17);
    // The map has one entry for each cell, row after row, so this is row 24, column 10.
    EXPECT_EQ(screen.UnderlineMap()[24 * 80 + 10], 0);
}

TEST_F(DosScreenGridTest, WhatTheCharacterSetAndScreenSequencesDo) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* row0;  // UTF-8
        // Counted from zero, as CursorWord gives them, unlike the positions in the sequences,
        // which start at 1.
        int cursor_row, cursor_col;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: "\x1b7"
    // would be one number, not ESC and 7. In the DEC graphics set q is a horizontal line, U+2500,
    // so a q shows which set is in use. Latin-1 in GL adds 80h to the code: # is 23h and shows
    // A3h, the pound sign. The case for mode 47 ends in column 3, 1 for P and 2 for AB, since
    // leaving does not restore the cursor.
    const Case cases[] = {
        {"DECRC restores G0",
         "\x1b(0\x1b"
         "7\x1b(B\x1b[1;5Hq\x1b"
         "8q",
         "\xE2\x94\x80   q", 0, 1},
        {"DECRC restores the shift to G1",
         "\x1b)0\x0e\x1b"
         "7\x0f\x1b[1;5Hq\x1b"
         "8q",
         "\xE2\x94\x80   q", 0, 1},
        {"mode 1049 saves and restores the character set", "\x1b(0\x1b[?1049h\x1b(B\x1b[?1049lq",
         "\xE2\x94\x80", 0, 1},
        {"DECSTR sets ASCII again", "\x1b(0\x1b[!pq", "q", 0, 1},
        {"SCOSC and SCORC save and restore the cursor", "\x1b[3;3H\x1b[s\x1b[10;10H\x1b[uX", "", 2,
         3},
        {"DECCOLM clears the screen and homes the cursor", "text\x1b[5;5Hmore\x1b[?3h", "", 0, 0},
        {"DECCOLM in a list of modes", "text\x1b[5;20r\x1b[?6;3l\x1b[20;1H", "", 19, 0},
        {"mode 47 does not move the cursor back", "P\x1b[?47hAB\x1b[?47l", "P", 0, 3},
        // LineText drops trailing blanks: the x after shows where the blank is.
        {"the graphics set's underscore is a blank", "\x1b(0q_q\x1b(B_x",
         "\xE2\x94\x80 \xE2\x94\x80_x", 0, 5},
        {"and so in G1 shifted in", "\x1b)0\x0e_\x0f_", " _", 0, 2},
        // ISO Latin-1: 20h-7Fh show A0h-FFh.
        {"Latin-1 as a 96-character G1, shifted in",
         "\x1b-A\x0e#1D\x7f\x0f"
         "D",
         "\u00a3\u00b1\u00c4\u00ff"
         "D",
         0, 5},
        {"Latin-1 designated as a 94-character G1", "\x1b)A\x0e\\|\x0f", "\u00dc\u00fc", 0, 2},
        {"in NRC mode that is the British set", "\x1b[?42h\x1b)A\x0e#a\x0f", "\u00a3a", 0, 2},
        {"SS2 takes one character from G2", "\x1b*A\x1bNqq", "\u00f1q", 0, 2},
        {"SS3 from G3, the DEC graphics set", "\x1b+0\x1bOqq", "\u2500q", 0, 2},
        {"a control before the single shift's character", "\x1b.A\x1bN\r1", "\u00b1", 0, 1},
        {"LS2 and LS3 lock G2 and G3 into GL", "\x1b.A\x1b/0\x1bnq\x1boq\x0fq", "\u00f1\u2500q", 0,
         3},
        {"DECRC restores Latin-1 shifted in",
         "\x1b-A\x0e\x1b"
         "7\x0f\x1b"
         "8D",
         "\u00c4", 0, 1},
        {"a UTF-8 character cut by an escape is a replacement where it stood", "\xc3\x1b[1;5Hx",
         "\ufffd   x", 0, 5},
        {"and so the end of a run of bad bytes", "\xc0\xdf\x1b[1;5Hx", "\ufffd\ufffd  x", 0, 5},
        {"a full reset ends the shift",
         "\x1b-A\x0e\x1b"
         "cD",
         "D", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loader::DosScreen screen;
        screen.Feed(c.bytes);
        EXPECT_EQ(Printable(screen.LineText(0)), Printable(c.row0));
        EXPECT_EQ(screen.CursorWord(), c.cursor_row << 8 | c.cursor_col);
        // A read may end anywhere.
        loader::DosScreen bytewise;
        // One byte for each Feed, so escape sequences and UTF-8 characters are cut at every
        // possible place and the state must last between calls. The loop stops at the first NUL,
        // so a case can't contain one.
        for (const char* b = c.bytes; *b; ++b) bytewise.Feed(std::string_view(b, 1));
        EXPECT_EQ(Printable(bytewise.LineText(0)), Printable(c.row0)) << "byte by byte";
    }
}

// DECDWL, DECDHL and DECSWL: the size of each row of the view, which the
// display draws, and the half as many columns libvterm gives such a row.
TEST_F(DosScreenGridTest, DoubleSizeRowsHoldFortyColumns) {
    using loader::LineSize;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> rows;
        std::vector<LineSize> sizes;  // of the first rows
        int cursor_row, cursor_col;
    };
    // Five more than a double-width row holds: 40 stay on row 0, five wrap to row 1, and the
    // cursor ends in column 5 there.
    const std::string x45(45, 'x');
    // A move to column 70 of a double-width row stops at its 40th, so the a lands there and the b
    // wraps. Making a row double discards columns 41 and up: the "right" written at column 50 does
    // not come back when the row is single again. An inserted line pushes "two" from row 1 to row
    // 2, and its size moves along with it.
    const Case cases[] = {
        {"double width wraps at column 40",
         "\x1b#6" + x45,
         {std::string(40, 'x'), "xxxxx"},
         {loader::kDoubleWidth, loader::kSingleSize},
         1,
         5},
        {"the cursor stops at column 40",
         "\x1b#6\x1b[1;70Hab",
         {std::string(39, ' ') + "a", "b"},
         {loader::kDoubleWidth},
         1,
         1},
        {"double height top and bottom",
         "\x1b#3Tall\r\n\x1b#4Tall",
         {"Tall", "Tall"},
         {loader::kDoubleHeightTop, loader::kDoubleHeightBottom},
         1,
         4},
        {"single width again", "\x1b#6\x1b#5wide", {"wide"}, {loader::kSingleSize}, 0, 4},
        {"the right half is lost",
         "\x1b[1;50Hright\x1b[1;1Hleft\x1b#6\x1b#5",
         {"left"},
         {loader::kSingleSize},
         0,
         4},
        {"a clear screen makes every row single",
         "\x1b#6\r\n\x1b#3\x1b[2J",
         {""},
         {loader::kSingleSize, loader::kSingleSize},
         1,
         0},
        {"a row's size goes with it when lines scroll",
         "\x1b[2;1H\x1b#6two\x1b[1;1H\x1b[L",
         {"", "", "two"},
         {loader::kSingleSize, loader::kSingleSize, loader::kDoubleWidth},
         0,
         0},
        {"the new line of a scroll is single",
         "\x1b#6top\x1b[25;1H\r\n",
         {""},
         {loader::kSingleSize},
         24,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loader::DosScreen screen;
        screen.Feed(c.bytes);
        // The sizes are those of the view and are read after a Present; LineText and CursorWord
        // need none, as other tests here show.
        screen.Present();
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            EXPECT_EQ(screen.LineText(static_cast<int>(r)), c.rows[r]) << "row " << r;
        }
        for (std::size_t r = 0; r < c.sizes.size(); ++r) {
            EXPECT_EQ(screen.LineSizes()[r], c.sizes[r]) << "row " << r;
        }
        EXPECT_EQ(screen.CursorWord(), c.cursor_row << 8 | c.cursor_col);
    }
}

TEST_F(DosScreenGridTest, ARowKeepsItsSizeInTheScrollback) {
    loader::DosScreen screen;
    screen.Feed("\x1b#6wide\r\n" + Numbered(24));
    // The wide line, 24 more and the empty row make 26 rows, so exactly the wide one is in the
    // scrollback.
    ASSERT_EQ(screen.HistoryLines(), 1);
    screen.ScrollView(1);
    screen.Present();
    EXPECT_EQ(Row(0), "wide");
    EXPECT_EQ(screen.LineSizes()[0], loader::kDoubleWidth);
    EXPECT_EQ(screen.LineSizes()[1], loader::kSingleSize);
    screen.ScrollViewToBottom();
    screen.Present();
    EXPECT_EQ(screen.LineSizes()[0], loader::kSingleSize);
}

// The answers, each sequence fed whole and byte by byte (a read may end
// anywhere).
TEST_F(DosScreenGridTest, AnswersAsXtermGivesThem) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* answer;
    };
    // In origin mode positions count from the region's top, so the home of region 5 to 20 reports
    // 1;1. A colour answer ends as its query did, with ST or BEL. Where an ESC cuts the title, the
    // report inside is answered at 1;1, then "tle" is printed as text and moves the cursor, so the
    // second report says 1;4. The long title checks that a string of 5000 bytes is swallowed whole
    // and the query after it is still seen.
    const Case cases[] = {
        {"primary DA", "\x1b[c", "\x1b[?62;22c"},
        {"primary DA 0", "\x1b[0c", "\x1b[?62;22c"},
        {"secondary DA", "\x1b[>c", "\x1b[>1;279;0c"},
        {"secondary DA 0", "\x1b[>0c", "\x1b[>1;279;0c"},
        {"DECREQTPARM", "\x1b[x", "\x1b[2;1;1;128;128;1;0x"},
        {"DECREQTPARM 1", "\x1b[1x", "\x1b[3;1;1;128;128;1;0x"},
        {"DECREQTPARM 2 has none", "\x1b[2x", ""},
        {"cursor position", "\x1b[5;20r\x1b[4;3H\x1b[6n", "\x1b[4;3R"},
        {"cursor position in origin mode", "\x1b[5;20r\x1b[?6h\x1b[4;3H\x1b[6n", "\x1b[4;3R"},
        {"origin mode's home", "\x1b[5;20r\x1b[?6h\x1b[6n", "\x1b[1;1R"},
        {"DECXCPR in origin mode", "\x1b[5;20r\x1b[?6h\x1b[2;2H\x1b[?6n", "\x1b[?2;2R"},
        {"origin mode ended", "\x1b[5;20r\x1b[?6h\x1b[?6l\x1b[6;3H\x1b[6n", "\x1b[6;3R"},
        {"a control inside the sequence", "\x1b[6\rn", "\x1b[1;1R"},
        {"OSC 11 with ST", "\x1b]11;?\x1b\\", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
        {"OSC 10 with BEL", "\x1b]10;?\x07", "\x1b]10;rgb:aaaa/aaaa/aaaa\x07"},
        {"OSC 10 asking for both", "\x1b]10;?;?\x07",
         "\x1b]10;rgb:aaaa/aaaa/aaaa\x07\x1b]11;rgb:0000/0000/0000\x07"},
        {"OSC 11 setting is no query", "\x1b]11;#ffffff\x07", ""},
        {"a title, then a query", "\x1b]2;title\x07\x1b[6n", "\x1b[1;1R"},
        {"an ESC ends a title", "\x1b]2;ti\x1b[6ntle\x07\x1b[6n", "\x1b[1;1R\x1b[1;4R"},
        {"a long title", "\x1b]2;" + std::string(5000, 't') + "\x07\x1b[6n", "\x1b[1;1R"},
        {"a string cut by ESC", "\x1b]2;title\x1b[6n", "\x1b[1;1R"},
        {"libvterm's own answers pass", "\x1b[5n", "\x1b[0n"},
        {"DCS passes", "\x1bP$qm\x1b\\", "\x1bP1$rm\x1b\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loader::DosScreen whole;
        whole.Feed(c.bytes);
        EXPECT_EQ(Printable(whole.TakeOutput()), Printable(c.answer));
        loader::DosScreen bytewise;
        // The view points at the loop's own copy of the byte, so Feed must be done with it, or
        // have copied it, before it returns.
        for (char b : c.bytes) bytewise.Feed(std::string_view(&b, 1));
        EXPECT_EQ(Printable(bytewise.TakeOutput()), Printable(c.answer)) << "byte by byte";
    }
}

TEST_F(DosScreenTest, RestoreSetsTextModeAndABlankScreen) {
    // The menu left another mode and its own characters behind.
    pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, 0x12);
    pc::SetMemB(0xB800, 0, 'M');
    loader::DosScreen screen;
    // No Present follows: Restore by itself has to set the BIOS data and blank the text memory.
    screen.Restore();
    // Mode 3 is 80 by 25 colour text. The BIOS keeps the number of rows less one, so 24 stands for
    // 25.
    EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs), 3);
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kColumnsOfs), 80);
    EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kRowsOfs), 24);
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCharHeightOfs), 16);
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorTypeOfs), 0x0607);
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            // An ASSERT ends the test at the first wrong cell; an EXPECT could report all 2000.
            ASSERT_EQ(CharAt(r, c), ' ') << r << "," << c;
            ASSERT_EQ(AttrAt(r, c), 0x07) << r << "," << c;
        }
    }
    EXPECT_EQ(Cursor(), 0);
}

TEST_F(DosScreenTest, CursorPositionAndVisibilityGoToTheBiosDataArea) {
    loader::DosScreen screen;
    screen.Feed("\x1b[5;10Hhi");
    screen.Present();
    EXPECT_EQ(CharAt(4, 9), 'h');
    // The h is in column 9 and the i in column 10, both from zero, so the cursor waits in column
    // 11.
    EXPECT_EQ(Cursor(), 4 << 8 | 11);
    screen.Feed("\x1b[?25l");
    screen.Present();
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorTypeOfs), 0x2607) << "hidden: CH bit 5";
    // The bottom right corner is the last position on the screen, where a row or column off by one
    // would show.
    screen.Feed("\x1b[?25h\x1b[25;80H");
    screen.Present();
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorTypeOfs), 0x0607);
    EXPECT_EQ(Cursor(), 24 << 8 | 79);
    // Clear the screen: blank cells of the default colours, the cursor home.
    screen.Feed("\x1b[41m\x1b[0m\x1b[2J\x1b[H");
    screen.Present();
    EXPECT_EQ(Row(4), "");
    EXPECT_EQ(AttrAt(4, 9), 0x07);
    EXPECT_EQ(Cursor(), 0);
}

}  // namespace
