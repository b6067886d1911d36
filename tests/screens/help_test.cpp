/*
 * Runs the two help pages, Main and Tasks, from queued input and reads the drawn screen back
 * character by character. ExpectPage is the shared check: it compares titles, colours and a chosen
 * set of text lines with the tables MainLines and TasksLines. The tests queue steps first and then
 * enter help, through DispatchKey or HelpScreens, which run those steps before they return. The
 * last step therefore has to leave help by Enter, Esc or a click on RETURN.
 */
#include "screens/help.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "tests/support/tasks_harness.h"

namespace {

using namespace tasks_test;

// A help line as the user sees it: the characters, and 'm' under each one
// drawn in the line's mark colour.
struct ShownLine {
    int line;
    const char* text;
    const char* marks;
    // Ink of the marked characters; the others are drawn in colour 8.
    uint8_t markColour;
};

// Chosen lines of both pages: headings, marks in the middle of a line, the
// vertical bars of code page 437 (B3h) and an empty line.
const ShownLine MainLines[] = {
    {1, "Real Help", "mmmm mmmm", 14},
    {3, "fundamentals of Dorvek. Read the documentation [F8] for real help.",
     "                                                mm                ", 4},
    {4, "", "", 4},
    {10, "Run an application program by clicking the mouse on its button,",
     "mmm mm mmmmmmmmmmm                                             ", 14},
    {17, "pressing its function key. Quit Dorvek with Alt-X.",
     "                                            mmm m ", 4},
};
// The blank after \xB3 ends the hex escape; an A directly behind it would be read as another
// digit.
const ShownLine TasksLines[] = {
    {1, "Most Tasks have self explanatory names. It is useful to know that",
     "mmmm mmmmm                                                       ", 14},
    {8, "F6 Blank Screen Disables your display to prevent it from burning in.",
     "   mmmmm mmmmmm                                                     ", 14},
    {16, "", "", 4},
    {17, "Alt-I Intro \xB3 Alt-A Arrow Mouse \xB3 Alt-P Verify running and quitting.",
     "mmm m         mmm m               mmm m                             ", 4},
};

// Title, weave, buttons and the lines of the page on show.
void ExpectPage(bool mainPage) {
    SCOPED_TRACE(mainPage ? "page Main" : "page Tasks");
    EXPECT_TRUE(DisplayShown());
    EXPECT_EQ(ShownStartLine(), 0);
    // Both names start at column 36. Main is one letter shorter, so after a flip from Tasks the
    // fifth cell, x 312 to 319, has to be wiped.
    if (mainPage) {
        EXPECT_EQ(ScreenText(36, 5, 4), "Main");
        for (int x = 312; x < 320; ++x)
            EXPECT_EQ(Pixel(x, 76 + kCodeRow), 7) << "the s of Tasks is gone";
    } else {
        EXPECT_EQ(ScreenText(36, 5, 5), "Tasks");
    }
    Cell t = ScreenCell(36, 5);
    EXPECT_EQ(t.ink, 4);
    EXPECT_EQ(t.paper, 7);
    EXPECT_EQ(Pixel(185, 47), BlockColour(mainPage ? 22 : 21)) << "page picture";
    EXPECT_EQ(Pixel(37, 35), BlockColour(16)) << "title picture";
    EXPECT_EQ(ScreenText(68, 5, 6), "RETURN");
    EXPECT_EQ(ScreenCell(68, 5).ink, 14);
    EXPECT_EQ(ScreenText(55, 5, 3), "TAB");
    EXPECT_EQ(ScreenCell(55, 5).ink, 9);
    EXPECT_EQ(Pixel(0, 0), 6) << "weave outline in the menu colour";
    // Counts an 8 by 8 square, 64 pixels, so the check does not depend on which of them are set.
    int menuColour = 0;
    for (int y = 120; y < 128; ++y)
        for (int x = 8; x < 16; ++x) menuColour += Pixel(x, y) == 6;
    EXPECT_EQ(menuColour, 32) << "half of the weave shows the menu colour";

    const uint8_t* rom = RomFont();
    for (const ShownLine& l : mainPage ? std::span<const ShownLine>(MainLines)
                                       : std::span<const ShownLine>(TasksLines)) {
        SCOPED_TRACE(testing::Message() << "line " << l.line);
        int y = 16 * (l.line + 9);
        std::string text = l.text, marks = l.marks;
        for (std::size_t i = 0; i < text.size(); ++i) {
            Cell c = ReadCell(48 + 8 * static_cast<int>(i), y, rom, 16);
            // The cast matters for B3h, which is negative where char is signed.
            EXPECT_EQ(c.code, static_cast<uint8_t>(text[i])) << "column " << i;
            EXPECT_EQ(c.paper, 7);
            // Blanks have no ink to test, and a character beyond the end of marks counts as
            // unmarked.
            if (text[i] != ' ') {
                bool marked = i < marks.size() && marks[i] == 'm';
                EXPECT_EQ(c.ink, marked ? l.markColour : 8) << i;
            }
        }
        // Nothing is drawn after the text: the frame's face shows.
        Cell after = ReadCell(48 + 8 * static_cast<int>(text.size()), y, rom, 16);
        EXPECT_EQ(after.code, ' ');
        EXPECT_EQ(after.paper, 7);
    }
    EXPECT_EQ(ScreenFont.height, 19) << "back to the screen font";
}

class Help : public TasksTest {};

TEST_F(Help, AltHShowsMainThenTabFlipsPagesAndEscReturnsToTheMainScreen) {
    Then([] {
        ExpectPage(true);
        Press(scan::kTab, 9);
    });
    Then([] {
        ExpectPage(false);
        // Keys the help screen does not offer change nothing.
        Type("x");
        PressF(5);
        // Alt-X, which the Main page gives as the way to quit Dorvek, has no effect here either.
        PressWith(scan::kAlt, 0x2D);
    });
    Then([] {
        ExpectPage(false);
        Press(scan::kTab, 9);
    });
    Then([] {
        ExpectPage(true);
        Press(scan::kEsc, 27);
    });
    // Set before the dispatch, so that 0x23 is taken as a scan code and not as the character #.
    ExtendedKey = 1;
    DispatchKey(0x23);  // Alt-H
    EXPECT_EQ(fake_input::Pending(), 0u);
    // The main screen drawn afresh.
    EXPECT_TRUE(DisplayShown());
    EXPECT_EQ(ScreenText(4, 2, 1), "A") << "letter button a";
    ASSERT_NE(ZoneTable[0], nullptr);
    EXPECT_EQ(ZoneTable[0]->key, 'a');
}

TEST_F(Help, TasksPageFirstAndTheWaysOut) {
    struct Case {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"Enter", [] { Press(scan::kEnter, 13); }},
        {"Esc", [] { Press(scan::kEsc, 27); }},
        {"click on RETURN", [] { Click(560, 80); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Then([] {
            ExpectPage(false);
            // A click on TAB flips like the key.
            Click(440, 80);
        });
        Then([&] {
            ExpectPage(true);
            c.leave();
        });
        // 0 opens the Tasks page first, 1 the Main page.
        EXPECT_TRUE(HelpScreens(0));
        EXPECT_EQ(fake_input::Pending(), 0u);
        EXPECT_FALSE(DisplayShown()) << "the caller redraws and shows";
        EXPECT_EQ(ZoneTable[0], nullptr);
    }
}

TEST_F(Help, CalledWithTheLowerHalfShownItShowsTheUpperHalf) {
    ShowLowerHalf();
    ASSERT_EQ(ShownStartLine(), 280);
    Then([] {
        EXPECT_EQ(ShownStartLine(), 0);
        EXPECT_EQ(ScreenText(36, 5, 4), "Main");
        Press(scan::kEsc, 27);
    });
    EXPECT_TRUE(HelpScreens(1));
    EXPECT_EQ(LowerHalfShown, 0);
}

}  // namespace
