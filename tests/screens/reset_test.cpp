/*
 * Checks the clearing of entries by quarters, first through ClearMenuQuarters directly, then
 * through the dialog in ResetPartOfMenu. A quarter is 21 neighbouring slots, and bit q of a mask
 * stands for quarter q. The dialog tests queue their steps with Then before they call
 * ResetPartOfMenu, because that call does not return until the queued input has answered the
 * dialog. They look at the entries, the saved flag, the zones, the planes and the shown half
 * afterwards.
 */
#include "screens/reset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "state/globals.h"
#include "tests/support/tasks_harness.h"

namespace {

using namespace tasks_test;

// Every slot gets a name, a file and a parameter of its own.
void FillAllEntries() {
    // Slots count from 1, and the names differ from slot to slot, so a record that was moved or
    // overwritten would not pass for the original.
    for (int s = 1; s <= kEntrySlots; ++s) {
        char n[16];
        std::snprintf(n, sizeof n, "Entry %d", s);
        EntryTable[s].MenuName.Assign(n);
        EntryTable[s].FileName.Assign(std::string("C:\\") + n);
        EntryTable[s].Parameter.Assign(std::string("/") + n);
    }
}

// Which quarters of the table are empty, as a mask; slot 85 must never be.
uint8_t EmptyQuarters() {
    uint8_t mask = 0;
    for (int q = 0; q < 4; ++q) {
        int empty = 0;
        for (int j = 1; j <= 21; ++j) {
            const MenuEntry& e = EntryTable[21 * q + j];
            if (e.MenuName.Empty() && e.FileName.Empty() && e.Parameter.Empty()) ++empty;
        }
        EXPECT_TRUE(empty == 0 || empty == 21) << "quarter " << q << " partly cleared";
        if (empty == 21) mask |= static_cast<uint8_t>(1 << q);
    }
    EXPECT_EQ(EntryTable[85].MenuName, "Entry 85");
    return mask;
}

TEST(ResetQuarters, ClearsTheQuartersOfTheMaskAndNeverSlot85) {
    for (uint8_t mask : {0, 1, 2, 4, 8, 5, 10, 15}) {
        SCOPED_TRACE(testing::Message() << "mask " << int(mask));
        // Refilled for each mask, or quarters emptied by the previous one would be counted again.
        FillAllEntries();
        ClearMenuQuarters(mask);
        EXPECT_EQ(EmptyQuarters(), mask);
    }
    // Only the lengths change: the characters stay in the record.
    FillAllEntries();
    ClearMenuQuarters(1);
    EXPECT_EQ(EntryTable[1].MenuName.Chars[0], 'E');
    EXPECT_EQ(EntryTable[21].FileName.Chars[0], 'C');
    // Mask 1 ends at slot 21, so slot 22 is the first that must stay untouched.
    EXPECT_EQ(EntryTable[22].MenuName, "Entry 22");
}

class ResetDialog : public TasksTest {};

TEST_F(ResetDialog, EachChoiceClearsItsQuarterWhateverMenuIsCurrent) {
    // The choices are numbered from 1 and the quarters from 0: key 3 clears quarter 2, mask 4.
    // CurrentMenu stays 1 in all cases, yet choices 3 and 4 reach slots from 43 up.
    struct Case {
        const char* what;
        std::function<void()> input;
        uint8_t mask;
    } cases[] = {
        {"key 1", [] { Type("1"); }, 1},
        {"key 3", [] { Type("3"); }, 4},
        {"key 4", [] { Type("4"); }, 8},
        {"click on 2 Lower", [] { Click(260, 230); }, 2},
        {"Esc", [] { Press(scan::kEsc, 27); }, 0},
        {"click on the cancel button", [] { Click(400, 300); }, 0},
    };
    // Taken once, before the first dialog, so anything left behind by one case also fails the
    // cases after it.
    const std::vector<uint8_t> before = Planes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillAllEntries();
        // Starts as saved, so that a reset can be seen to clear the flag and a cancel to leave it.
        EntriesSaved = 1;
        CurrentMenu = 1;
        Then([&] {
            // A letter does not belong to the dialog and is swallowed.
            Type("a");
        });
        Then(c.input);
        EXPECT_EQ(ResetPartOfMenu(), c.mask != 0);
        EXPECT_EQ(EmptyQuarters(), c.mask);
        EXPECT_EQ(EntriesSaved, c.mask ? 0 : 1);
        // The dialog's zones start at slot 200; null there means they were removed when it closed.
        EXPECT_EQ(ZoneTable[200], nullptr);
        EXPECT_EQ(RegionDepth, 0);
        EXPECT_TRUE(Planes() == before) << "the dialog restores what it covered";
    }
}

TEST_F(ResetDialog, DrawsItsButtonsInTheShownHalf) {
    // The two shifts differ because each must be a whole number of text rows: 285 is 15 rows of 19
    // lines for the title, 288 is 18 rows of 16 lines for the button labels.
    struct Case {
        bool lower;
        int dy;        // the dialog's shift
        int buttonDy;  // its buttons' shift
    } cases[] = {{false, 0, 0}, {true, 285, 288}};
    const uint8_t* rom = RomFont();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lower ? "lower half" : "upper half");
        if (c.lower) ShowLowerHalf();
        Then([&] {
            EXPECT_EQ(Pixel(124, 152 + c.dy), 0) << "dialog outline";
            EXPECT_EQ(Pixel(300, 160 + c.dy), 6) << "face in the menu colour";
            Cell title = ReadCell(248, 304 + c.dy, TestFont(), 19);
            EXPECT_EQ(title.code, 'R');
            EXPECT_EQ(title.ink, 15);
            EXPECT_EQ(title.paper, 6);
            EXPECT_EQ(ReadText(32, c.lower ? 32 : 17, 5, TestFont(), 19), "RESET");
            EXPECT_EQ(Pixel(322, 270 + c.dy), 0) << "cancel button";
            EXPECT_EQ(Pixel(159, 268 + c.dy), BlockColour(12)) << "picture 12";
            EXPECT_EQ(Pixel(161, 183 + c.dy), BlockColour(10)) << "picture 10";
            EXPECT_EQ(Pixel(334, 183 + c.dy), BlockColour(11)) << "picture 11";
            const int labelX[] = {160, 240, 336, 416};
            const char* labels[] = {"1 Upper", "2 Lower", "3 Upper", "4 Lower"};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(labels[i]);
                EXPECT_EQ(Pixel(labelX[i] - 11, 218 + c.buttonDy), 0) << "button outline";
                std::string shown;
                for (int k = 0; k < 7; ++k) {
                    Cell cell = ReadCell(labelX[i] + 8 * k, 224 + c.buttonDy, rom, 16);
                    shown += static_cast<char>(cell.code);
                    // A blank has no ink pixels, so its ink colour is not compared.
                    if (cell.code != ' ') {
                        EXPECT_EQ(cell.ink, k == 0 ? 4 : 0) << "digit in red";
                    }
                }
                EXPECT_EQ(shown, labels[i]);
            }
            EXPECT_EQ(ScreenFont.height, 19) << "back to the screen font";
            // Queued from inside the check, so the dialog is still open while its pixels are read
            // and closes afterwards.
            Press(scan::kEsc, 27);
        });
        EXPECT_FALSE(ResetPartOfMenu());
        EXPECT_EQ(ShownStartLine(), 0) << "Shift is up: the upper half again";
    }
}

TEST_F(ResetDialog, OnTheTaskScreenTheShownHalfStays) {
    TaskScreenActive = 1;
    ShowLowerHalf();
    Then([] { Press(scan::kEsc, 27); });
    EXPECT_FALSE(ResetPartOfMenu());
    EXPECT_EQ(ShownStartLine(), 280);
}

}  // namespace
