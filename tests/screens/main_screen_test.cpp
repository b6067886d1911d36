/*
 * Checks the main screen by drawing it on an emulated VGA and reading back pixels, text cells and
 * the zone table. The fixture empties the entry table around every test, so a test sees just the
 * names it sets itself. DrawMainScreen comes first and lays down frame, buttons and zones;
 * DrawMenuNames then writes the names of the menu chosen by CurrentMenu over the finished faces.
 * The later tests depend on that split: they switch CurrentMenu, redraw the names alone and
 * compare the whole 640 by 760 picture with an earlier one.
 */
#include "screens/main_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "actions/entries.h"
#include "core/startup.h"
#include "graphics/palette.h"
#include "graphics/zones.h"
#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "tests/support/screen_fixture.h"
#include "widgets/key_buttons.h"

namespace {

using screen_fixture::Pixel;
using screen_fixture::TextAt;

// Pixel rectangles of the letter buttons, worked out from the layout: button
// columns at x 13, 221, 429 (196 wide), rows 38 lines apart from y 12 (upper
// half) and y 487 (lower half), 33 lines tall.
Rect LetterButton(int column, int half, int k) {
    // Column 1, lower half, k = 2 gives x1 = 13 + 208 = 221 and y1 = 487 + 76 = 563, so the
    // rectangle is 221,563 to 417,596. Both corners belong to the button: the tests expect outline
    // pixels at X2 and at Y2 themselves.
    uint16_t x1 = static_cast<uint16_t>(13 + 208 * column);
    uint16_t y1 = static_cast<uint16_t>((half == 0 ? 12 : 487) + 38 * k);
    return Rect{x1, y1, static_cast<uint16_t>(x1 + 196), static_cast<uint16_t>(y1 + 33)};
}

// Entry table and current menu are globals that outlive a test, so they are reset here on top of
// what the base fixture does.
class MainScreenTest : public screen_fixture::ScreenTest {
  protected:
    void SetUp() override {
        screen_fixture::ScreenTest::SetUp();
        // Runs after the base SetUp, so whatever that leaves in the table is replaced by empty
        // entries.
        for (MenuEntry& e : EntryTable) e = MenuEntry{};
    }
    void TearDown() override {
        for (MenuEntry& e : EntryTable) e = MenuEntry{};
        // Some tests end with CurrentMenu at 0. The next one expects Menu One, whose value is 1,
        // and may draw without setting it.
        CurrentMenu = 1;
        screen_fixture::ScreenTest::TearDown();
    }
};

// The order of the table is part of what is checked, not just its contents. Slots 0 to 41 are the
// letters, taken column by column with the upper half before the lower; the 17 zones of the tail
// fill slots 42 to 58.
TEST_F(MainScreenTest, FiftyNineZonesInTheirOrder) {
    DrawMainScreen();
    int slot = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 7; ++k, ++slot) {
                SCOPED_TRACE(slot);
                const ClickZone* z = ZoneTable[slot];
                ASSERT_NE(z, nullptr);
                // Upper-half buttons answer to small letters and lower-half ones to capitals. Slot
                // 23 is i = 1, j = 1, k = 2, so its key is 'A' + 7 + 2 = 'J'.
                EXPECT_EQ(z->key, (j == 0 ? 'a' : 'A') + 7 * i + k);
                EXPECT_EQ(z->extended, 0);
                Rect r = LetterButton(i, j, k);
                EXPECT_EQ(z->area.X1, r.X1);
                EXPECT_EQ(z->area.Y1, r.Y1);
                EXPECT_EQ(z->area.X2, r.X2);
                EXPECT_EQ(z->area.Y2, r.Y2);
            }
        }
    }
    // Two zones may share one rectangle, as space and tab do, which gives one button two keys. An
    // empty area marks a zone expected to have a key but no place on the screen.
    struct Tail {
        uint8_t key, extended;
        Rect area;
    } tail[] = {
        {' ', 0, {14, 424, 209, 458}},
        {'\t', 0, {14, 424, 209, 458}},
        {0x12, 1, {267, 304, 417, 374}},
        {0x14, 1, {429, 304, 579, 374}},
        {0x23, 1, {267, 388, 417, 458}},
        {0x3B, 1, {267, 388, 417, 458}},
        {0x2D, 1, {429, 388, 579, 458}},
        {0x3C, 1, {}},
        {0x3D, 1, {}},
        {0x3E, 1, {}},
        {0x3F, 1, {}},
        {0x40, 1, {}},
        {0x41, 1, {}},
        {0x42, 1, {}},
        {0x43, 1, {}},
        {0x44, 1, {}},
        {0x1E, 1, {}},
    };
    for (const Tail& t : tail) {
        SCOPED_TRACE(slot);
        // The slot goes up here, after the trace has taken its value, so a failure message names
        // the slot being checked.
        const ClickZone* z = ZoneTable[slot++];
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->key, t.key);
        EXPECT_EQ(z->extended, t.extended);
        EXPECT_EQ(z->area.X1, t.area.X1);
        EXPECT_EQ(z->area.Y1, t.area.Y1);
        EXPECT_EQ(z->area.X2, t.area.X2);
        EXPECT_EQ(z->area.Y2, t.area.Y2);
    }
    EXPECT_EQ(slot, 59);
    // The null entry ends the list: a zone added by mistake after the tail would show up here.
    EXPECT_EQ(ZoneTable[59], nullptr);
}

TEST_F(MainScreenTest, BackgroundIsAHalftoneCheckerInASolidFrame) {
    // Scribbling over all 760 lines first keeps leftovers from passing as drawn background: a
    // pixel that the drawing skips does not start out as a clean 0.
    screen_fixture::ScribblePlanes(0, 759);
    DrawMainScreen();
    struct Point {
        int x, y;
    } frame[] = {{0, 0}, {639, 0}, {0, 759}, {639, 759}, {0, 400}, {639, 5}, {320, 759}, {320, 0}};
    // These points include even sums such as 0,0 and 320,0, where the checker would give 0, so
    // they tell the solid frame from the pattern.
    for (const Point& p : frame) EXPECT_EQ(Pixel(p.x, p.y), 6) << p.x << "," << p.y;
    // Open background between and around the buttons: colour 6 where x + y is odd.
    Point open[] = {{5, 5},     {6, 5},     {1, 1},     {2, 1},     {215, 100}, {216, 100},
                    {630, 700}, {631, 700}, {100, 280}, {101, 280}, {300, 470}, {300, 471},
                    {10, 300},  {590, 380}, {1, 758},   {638, 758}};
    // The points mostly come in neighbouring pairs, so both colours of the pattern are seen. At
    // 5,5 the sum is 10 and the pixel is 0; at 6,5 it is 11 and the pixel is 6. The pair at x 215
    // and 216 lies in the gap between the first column, which ends at 209, and the second, which
    // starts at 221.
    for (const Point& p : open) {
        EXPECT_EQ(Pixel(p.x, p.y), (p.x + p.y) % 2 ? 6 : 0) << p.x << "," << p.y;
    }
}

TEST_F(MainScreenTest, LetterButtonsAreRaisedWithRedUpperCaseLetters) {
    DrawMainScreen();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 7; ++k) {
                char letter = static_cast<char>('A' + 7 * i + k);
                SCOPED_TRACE(testing::Message() << letter << (j ? " lower" : " upper"));
                Rect r = LetterButton(i, j, k);
                // From the edge inwards a button has an outline of 0, then 15 at the left and top
                // and 8 at the right and bottom, which makes it look raised, and a face of 7. The
                // offsets pick one pixel inside each band.
                EXPECT_EQ(Pixel(r.X1, r.Y1 + 10), 0);
                EXPECT_EQ(Pixel(r.X2, r.Y1 + 10), 0);
                EXPECT_EQ(Pixel(r.X1 + 50, r.Y2), 0);
                EXPECT_EQ(Pixel(r.X1 + 2, r.Y1 + 10), 15);
                EXPECT_EQ(Pixel(r.X1 + 50, r.Y1 + 3), 15);
                EXPECT_EQ(Pixel(r.X2 - 3, r.Y1 + 10), 8);
                EXPECT_EQ(Pixel(r.X1 + 50, r.Y2 - 1), 8);
                EXPECT_EQ(Pixel(r.X1 + 5, r.Y1 + 16), 7);
                EXPECT_EQ(Pixel(r.X1 + 100, r.Y1 + 16), 7);  // no name yet
                // "@" + letter one column right of the button's cell column.
                int col = (r.X1 + 11) / 8 + 1, row = (r.Y1 + 26) / 19;
                // The "@" is a colour marker and takes no cell, so a single cell is compared. For
                // the first button col = (13 + 11) / 8 + 1 = 4 and row = (12 + 26) / 19 = 2. Rows
                // of buttons are 38 lines apart, exactly two text rows, so the letters stay on the
                // 19-line grid all the way down.
                EXPECT_TRUE(TextAt(col, row, std::string("@") + letter, 7, 8, 4));
            }
        }
    }
}

TEST_F(MainScreenTest, ControlBandPanelsButtonsAndPictures) {
    DrawMainScreen();
    // Logo panel, sunken: shadow top and left, light bottom and right.
    EXPECT_EQ(Pixel(14, 350), 0);
    // A sunken panel swaps the two edge colours of a raised button: 8 is at the top and left, 15
    // at the bottom and right.
    EXPECT_EQ(Pixel(15, 350), 8);
    EXPECT_EQ(Pixel(16, 350), 8);
    EXPECT_EQ(Pixel(100, 305), 8);
    EXPECT_EQ(Pixel(208, 350), 15);
    EXPECT_EQ(Pixel(100, 411), 15);
    EXPECT_EQ(Pixel(150, 390), 7);
    // Menu switch button, raised and filled, no name picture yet.
    EXPECT_EQ(Pixel(14, 440), 0);
    EXPECT_EQ(Pixel(16, 440), 15);
    EXPECT_EQ(Pixel(207, 440), 8);
    EXPECT_EQ(Pixel(40, 434), 7);
    // The colour underneath depends on where the picture starts. Pictures 20 to 23 begin at x 267
    // or 429, which is the left outline of their button, so 0 shows through; 3 and 4 lie on the
    // panel's face and show 7.
    struct Picture {
        int block, x, y;
        uint8_t under;  // what shows where the picture is transparent
    } pictures[] = {{3, 33, 308, 7},   {4, 27, 367, 7},   {20, 267, 309, 0},
                    {21, 429, 310, 0}, {22, 267, 393, 0}, {23, 429, 393, 0}};
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.block);
        EXPECT_EQ(Pixel(p.x, p.y + 1), p.under);
        // The test pictures are transparent in their first kImageClear columns, so the picture's
        // own colour is expected from there to its right edge.
        for (int col = screen_fixture::kImageClear; col < screen_fixture::kImageWidth; ++col) {
            EXPECT_EQ(Pixel(p.x + col, p.y + 1), screen_fixture::ImageColour(p.block)) << col;
        }
    }
    // Command buttons: outline, light, shadow, face.
    for (Rect r : {Rect{267, 304, 417, 374}, Rect{429, 304, 579, 374}, Rect{267, 388, 417, 458},
                   Rect{429, 388, 579, 458}}) {
        // Puts both coordinates into one number: 267304 is the button at 267,304.
        SCOPED_TRACE(r.X1 * 1000 + r.Y1);
        EXPECT_EQ(Pixel(r.X1, r.Y1 + 40), 0);
        EXPECT_EQ(Pixel(r.X1 + 1, r.Y1 + 40), 15);
        EXPECT_EQ(Pixel(r.X2 - 1, r.Y1 + 40), 8);
        EXPECT_EQ(Pixel(r.X1 + 75, r.Y1 + 50), 7);
    }
}

TEST_F(MainScreenTest, NamesFillTwentyCellsOfTheirButtons) {
    DrawMainScreen();
    // Slots are numbered differently from zones: half before column. Menu One starts at slot 1 and
    // Menu Two at 43, then 21 is added for the lower half, 7 per column and k. Slot 56 is 43 + 7 +
    // 6: Menu Two, second column, upper half, last button.
    struct Case {
        uint8_t menu;
        int slot, column, half, k;
        const char* name;
    } cases[] = {
        {1, 1, 0, 0, 0, "Editor"},         {1, 22, 0, 1, 0, "Lower a"},
        {1, 8, 1, 0, 0, "@Mail reader"},   {1, 42, 2, 1, 6, "Exactly twenty chars"},
        {0, 43, 0, 0, 0, "Second menu a"}, {0, 84, 2, 1, 6, "Second menu U"},
        {0, 56, 1, 0, 6, "n of Two"},      {1, 7, 0, 0, 6, ""},
    };
    // Both menus are filled before either is drawn, so a name taken from the wrong menu would
    // appear in the other one's cells.
    for (const Case& c : cases) EntryTable[c.slot].MenuName = c.name;
    // Menu Two is drawn over Menu One's names without a new DrawMainScreen, so its names must
    // cover the old ones by themselves.
    for (uint8_t menu : {1, 0}) {
        CurrentMenu = menu;
        DrawMenuNames();
        for (const Case& c : cases) {
            if (c.menu != menu) continue;
            SCOPED_TRACE(c.slot);
            std::string cells = c.name;
            // Blanks up to 20 characters are part of the expectation, and the empty name must give
            // 20 blank cells. In "@Mail reader" the marker counts as one of the 20 characters but
            // fills no cell, so 19 cells are compared.
            cells.resize(20, ' ');
            Rect r = LetterButton(c.column, c.half, c.k);
            // The name starts two cells right of the letter: for the first button that is column
            // 6, pixel x 40.
            int col = (r.X1 + 11) / 8 + 3, row = (r.Y1 + 26) / 19;
            EXPECT_TRUE(TextAt(col, row, cells, 7, 8, 4));
        }
        // The menu's name picture on the switch button.
        int block = menu ? 6 : 5;
        EXPECT_EQ(Pixel(34 + screen_fixture::kImageClear, 434), screen_fixture::ImageColour(block));
        EXPECT_EQ(Pixel(34, 434), 7);  // transparent 15: the face shows
    }
}

TEST_F(MainScreenTest, AShorterNameCoversALongerOneAndMarkersLeaveItsEnd) {
    DrawMainScreen();
    EntryTable[1].MenuName = "ABCDEFGHIJKLMNOPQRST";
    DrawMenuNames();
    EXPECT_TRUE(TextAt(6, 2, "ABCDEFGHIJKLMNOPQRST", 7, 8, 4));
    EntryTable[1].MenuName = "Hi";
    DrawMenuNames();
    // The old name is 20 characters long, so any cell that the drawing of "Hi" did not blank would
    // still show one of its letters.
    EXPECT_TRUE(TextAt(6, 2, "Hi                  ", 7, 8, 4));
    EntryTable[1].MenuName = "ABCDEFGHIJKLMNOPQRST";
    DrawMenuNames();
    // One marker: 19 cells are written, the 20th keeps the T drawn before.
    EntryTable[1].MenuName = "@Mail";
    DrawMenuNames();
    EXPECT_TRUE(TextAt(6, 2, "@Mail               T", 7, 8, 4));
}

TEST_F(MainScreenTest, SwitchingMenusChangesNamesPictureAndColourOnly) {
    // Menu Two's name is opaque exactly where Menu One's is transparent.
    std::vector<uint8_t> menuTwo(BlockSizes[5], 0);
    menuTwo[1] = screen_fixture::kImageWidth;
    menuTwo[3] = screen_fixture::kImageHeight;
    for (int row = 0; row < screen_fixture::kImageHeight; ++row) {
        // Each row is two runs: opaque 11 over the columns that are clear in the other picture,
        // then transparent 15 for the rest. Together they add up to the full width.
        uint16_t runs[2] = {static_cast<uint16_t>(11 << 12 | screen_fixture::kImageClear),
                            static_cast<uint16_t>(15 << 12 | (screen_fixture::kImageWidth -
                                                              screen_fixture::kImageClear))};
        for (int i = 0; i < 2; ++i) {
            menuTwo[4 + row * 4 + i * 2] = static_cast<uint8_t>(runs[i] >> 8);
            menuTwo[5 + row * 4 + i * 2] = static_cast<uint8_t>(runs[i]);
        }
    }
    ResourceBlocks[5] = menuTwo.data();
    DrawMainScreen();
    // Filling both menus gives every button a different name after the switch: the first one goes
    // from "Entry 1" to "Entry 43".
    for (int s = 1; s <= 84; ++s) {
        EntryTable[s].MenuName = std::string_view("Entry " + std::to_string(s));
    }
    ApplyMenuColour();
    DrawMenuNames();
    std::vector<uint8_t> before(640 * 760);
    for (int y = 0; y < 760; ++y) {
        for (int x = 0; x < 640; ++x) before[y * 640 + x] = Pixel(x, y);
    }
    // The menu colour is a change to palette entry 6, not a repaint. The background keeps pixel
    // value 6, which is why the comparison of pixels further down can demand that nothing outside
    // the names and the picture differs.
    EXPECT_EQ(MenuPalette[6][0], 63);
    EXPECT_EQ(MenuPalette[6][1], 35);
    EXPECT_EQ(MenuPalette[6][2], 35);

    CurrentMenu = 0;
    ApplyMenuColour();
    DrawMenuNames();
    EXPECT_EQ(MenuPalette[6][0], 0);
    EXPECT_EQ(MenuPalette[6][1], 42);
    EXPECT_EQ(MenuPalette[6][2], 42);
    // The table in memory is not enough: the colour must have reached the DAC too, and attribute
    // register 6 must select DAC entry 6, or pixels of value 6 would show some other colour.
    EXPECT_EQ(pc::Vga().dac.colour[6][0], 0);
    EXPECT_EQ(pc::Vga().dac.colour[6][1], 42);
    EXPECT_EQ(pc::Vga().dac.colour[6][2], 42);
    EXPECT_EQ(pc::Vga().attr.palette[6], 6);

    // The areas that a menu switch may touch: 20 cells of 8 by 19 pixels on each letter button,
    // and the name picture on the switch button. For the first button the cells start at 13 + 27 =
    // 40 and 12 + 7 = 19, which is text cell 6,2.
    auto mayChange = [](int x, int y) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 2; ++j) {
                for (int k = 0; k < 7; ++k) {
                    Rect r = LetterButton(i, j, k);
                    int x0 = r.X1 + 27, y0 = r.Y1 + 7;
                    if (x >= x0 && x < x0 + 160 && y >= y0 && y < y0 + 19) return true;
                }
            }
        }
        return x >= 34 && x < 34 + screen_fixture::kImageWidth && y >= 433 &&
               y < 433 + screen_fixture::kImageHeight;
    };
    int changedOutside = 0, changedNames = 0;
    for (int y = 0; y < 760; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (Pixel(x, y) == before[y * 640 + x]) continue;
            if (mayChange(x, y)) {
                ++changedNames;
            } else {
                ++changedOutside;
            }
        }
    }
    EXPECT_EQ(changedOutside, 0);
    // Guards against an empty success: with no redraw at all, the count outside would be zero as
    // well.
    EXPECT_GT(changedNames, 0);
    EXPECT_TRUE(TextAt(6, 2, "Entry 43            ", 7, 8, 4));

    // Back to Menu One: the same picture as before, even where the other
    // menu's name was opaque and this one's is transparent.
    CurrentMenu = 1;
    ApplyMenuColour();
    DrawMenuNames();
    // Counts over the whole screen, name areas included, since the return to Menu One must bring
    // back every pixel.
    int differ = 0;
    for (int y = 0; y < 760; ++y) {
        for (int x = 0; x < 640; ++x) differ += Pixel(x, y) != before[y * 640 + x];
    }
    EXPECT_EQ(differ, 0);
}

TEST_F(MainScreenTest, AFlashOfTheSwitchButtonLeavesNoTraceUnderTheOtherMenusPicture) {
    // Menu One's name picture one pixel wide and 20 rows tall, down to the
    // face's lower strip; Menu Two's transparent throughout.
    std::vector<uint8_t> tall(BlockSizes[6], 0), clear(BlockSizes[5], 0);
    tall[1] = 1;
    tall[3] = 20;
    for (int row = 0; row < 20; ++row) {
        tall[4 + 2 * row] = 11 << 4;
        tall[5 + 2 * row] = 1;
    }
    clear[1] = 1;
    clear[3] = 1;
    clear[4] = 15 << 4;
    clear[5] = 1;
    uint8_t* saved[2] = {ResourceBlocks[5], ResourceBlocks[6]};
    ResourceBlocks[5] = clear.data();
    ResourceBlocks[6] = tall.data();

    DrawMainScreen();
    DrawMenuNames();
    ASSERT_EQ(Pixel(34, 452), 11);
    // Space pressed and released: the face moves 2 pixels down and right and
    // back, which leaves a copy of the picture's lowest rows below it.
    uint8_t key = ' ';
    ZoneList.MatchKey(0, key, 0);
    // FlashButton is given this variable after MatchKey, so the test stops here if it no longer
    // holds the space of the switch button's zone.
    ASSERT_EQ(key, ' ');
    FlashButton(key);
    // Shows that the flash really left something to remove: the picture's lowest pixel, 34,452,
    // moved by 2 each way is 36,454. Without this the check below could pass for no reason.
    ASSERT_EQ(Pixel(36, 454), 11) << "the pressed look left its copy";

    CurrentMenu = 0;
    DrawMenuNames();
    for (int y = 428; y <= 454; ++y) {
        for (int x = 18; x <= 205; ++x) {
            ASSERT_EQ(Pixel(x, y), 7) << "the switch face at " << x << "," << y;
        }
    }
    ResourceBlocks[5] = saved[0];
    ResourceBlocks[6] = saved[1];
}

}  // namespace
