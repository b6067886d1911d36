/*
 * Tests the tasks that take over the screen or the disks: parking the fixed disks, blanking the
 * display, and showing the DOS screen with its history. A task that waits for input does not
 * return until it gets some, so a test queues its steps with Then before the call; they run in
 * order while the task waits, checking the screen and giving the next input. A Pending() of 0
 * afterwards shows that no step was left over. FakeDisk takes over interrupt vector 13h and logs
 * the disk calls, which lets the parking tests check their order.
 */
#include "screens/simple_tasks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/scrollback.h"
#include "state/globals.h"
#include "tests/core/spine_support.h"
#include "tests/support/tasks_harness.h"

namespace {

using namespace tasks_test;

TEST(SimpleTasksCountWord, WordsUpToSixThenDigits) {
    const char* words[] = {"None", "One", "Two", "Three", "Four", "Five", "Six"};
    for (uint8_t n = 0; n <= 6; ++n) EXPECT_EQ(CountWord(n), words[n]);
    EXPECT_EQ(CountWord(7), "7");
    EXPECT_EQ(CountWord(127), "127");
}

TEST(SimpleTasksPark, CountsFromTheFixedDiskBios) {
    struct Case {
        const char* disks;
        uint8_t detected, parked;
    } cases[] = {{"0", 0, 0}, {"1", 1, 1}, {"2", 2, 2}, {"3", 3, 2}, {"9", 9, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disks);
        // DORVEK_DISKS has to be set before the boot, so that the booted machine's fixed-disk
        // service reports that number. Three disks give 3 detected but 2 parked, as parking stops
        // after the second drive.
        spine_test::ScopedEnv env{{"DORVEK_DISKS", c.disks}};
        pc::BootTestMachine();
        uint8_t detected = 99, parked = 99;
        ParkHardDisks(detected, parked);
        EXPECT_EQ(detected, c.detected);
        EXPECT_EQ(parked, c.parked);
    }
}

// A fixed-disk BIOS of `disks` drives that logs every call.
struct FakeDisk {
    struct Call {
        uint8_t ah, dl, dh;
        uint16_t cx;
    };
    // Static, because the interrupt handler is registered as a plain function and has no object to
    // reach; Install resets both for each use.
    static inline int disks = 0;
    static inline std::vector<Call> calls;
    // Function 08h reports a drive's parameters and 0Ch seeks, with carry as the failure flag.
    // Each drive reports values of its own, CX 2080h and DH 10h for 80h, CX 2081h and DH 11h for
    // 81h, and the seek succeeds only if exactly these come back, so mixing up two drives fails.
    static void Service(pc::Registers& r) {
        calls.push_back({r.ah(), r.dl(), r.dh(), r.cx});
        bool exists = r.dl() >= 0x80 && r.dl() - 0x80 < disks;
        if (r.ah() == 0x08 && exists) {
            r.cx = static_cast<uint16_t>(0x2000 + r.dl());  // a cylinder of its own per drive
            r.set_dh(static_cast<uint8_t>(r.dl() - 0x70));
            r.set_dl(static_cast<uint8_t>(disks));
            r.carry = false;
        } else if (r.ah() == 0x0C && exists) {
            r.carry = r.cx != 0x2000 + r.dl() || r.dh() != r.dl() - 0x70;
        } else {
            r.carry = true;
        }
    }
    static void Install(int n) {
        disks = n;
        calls.clear();
        pc::SetIntVector(0x13, pc::RegisterFarProc(&Service, 0x2100));
    }
};

TEST(SimpleTasksPark, SeeksEachDriveToWhatItsParametersReported) {
    pc::BootTestMachine();
    FakeDisk::Install(2);
    uint8_t detected = 0, parked = 0;
    ParkHardDisks(detected, parked);
    EXPECT_EQ(detected, 2);
    EXPECT_EQ(parked, 2);
    ASSERT_EQ(FakeDisk::calls.size(), 4u);
    // Each drive is asked for its parameters and sought before the next one is touched. That both
    // count as parked shows the seek values to be right, since the service refuses others.
    const uint8_t order[4][2] = {{0x08, 0x80}, {0x0C, 0x80}, {0x08, 0x81}, {0x0C, 0x81}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FakeDisk::calls[i].ah, order[i][0]);
        EXPECT_EQ(FakeDisk::calls[i].dl, order[i][1]);
    }
}

TEST(SimpleTasksPark, AFailedFirstSeekLeavesTheSecondDriveAlone) {
    pc::BootTestMachine();
    // With no drives both functions fail on 80h. The seek is still tried after the failed
    // parameter call, and its failure keeps the second drive from being called.
    FakeDisk::Install(0);
    uint8_t detected = 9, parked = 9;
    ParkHardDisks(detected, parked);
    EXPECT_EQ(detected, 0);
    EXPECT_EQ(parked, 0);
    ASSERT_EQ(FakeDisk::calls.size(), 2u) << "the seek on 80h is tried, nothing on 81h";
    EXPECT_EQ(FakeDisk::calls[1].ah, 0x0C);

    // Without any fixed-disk service both counts read None.
    pc::SetIntVector(0x13, pc::FarPtr{});
    ParkHardDisks(detected, parked);
    EXPECT_EQ(detected, 0);
    EXPECT_EQ(parked, 0);
}

class SimpleTasks : public TasksTest {};

TEST_F(SimpleTasks, ParkDialogReportsTheCountsInTheShownHalf) {
    struct Case {
        int disks;
        bool lower;
        bool taskScreen;
        const char* text;
    } cases[] = {
        {1, false, false, "Harddisks Detected: One, Parked: One"},
        {2, false, false, "Harddisks Detected: Two, Parked: Two"},
        {3, true, false, "Harddisks Detected: Three, Parked: Two"},
        {0, true, true, "Harddisks Detected: None, Parked: None"},
        {8, false, false, "Harddisks Detected: 8, Parked: Two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FakeDisk::Install(c.disks);
        TaskScreenActive = c.taskScreen;
        if (c.lower) ShowLowerHalf();
        // In the lower half the dialog lies 15 text rows further down, at row 21 instead of 6; at
        // 19 scan lines a row that is 285 lines.
        const int dy = c.lower ? 285 : 0;
        const std::vector<uint8_t> before = Planes();
        Then([&] {
            EXPECT_EQ(Pixel(130, 114 + dy), 0) << "dialog outline";
            EXPECT_EQ(Pixel(140, 124 + dy), 3) << "dialog face";
            EXPECT_EQ(Pixel(173, 129 + dy), BlockColour(13));
            EXPECT_EQ(Pixel(165, 261 + dy), BlockColour(14));
            EXPECT_EQ(Pixel(335, 257 + dy), 0) << "Esc button";
            std::string text = c.text;
            EXPECT_EQ(ScreenText(22, (c.lower ? 21 : 6) + 6, static_cast<int>(text.size())), text);
            Cell first = ScreenCell(22, (c.lower ? 21 : 6) + 6);
            EXPECT_EQ(first.ink, 4);
            EXPECT_EQ(first.paper, 7);
            Type("q");  // not a key of the dialog
        });
        Then([] { Press(scan::kEsc, 27); });
        ParkHarddisksTask();
        EXPECT_EQ(fake_input::Pending(), 0u);
        EXPECT_EQ(ZoneTable[200], nullptr);
        EXPECT_TRUE(Planes() == before) << "the dialog restores what it covered";
        EXPECT_EQ(ShownStartLine(), c.taskScreen ? 280 : 0)
            << "the main screen follows Shift again, the task screen keeps its half";
        TaskScreenActive = 0;
        if (LowerHalfShown) ToggleMenuHalf(false);
    }
}

TEST_F(SimpleTasks, ParkDialogEndsOnAClickOnItsButton) {
    FakeDisk::Install(1);
    Then([] { Click(400, 290); });
    ParkHarddisksTask();
    EXPECT_EQ(ZoneTable[200], nullptr);
}

TEST_F(SimpleTasks, BlankScreenWaitsForAKeyAndSwallowsIt) {
    const std::vector<uint8_t> before = Planes();
    // An input given at the end of one step is judged in the next, after the waiting task has had
    // a chance to see it. The mouse is moved to 300, 200 here, so that its return to 173, 356 at
    // the end can be seen.
    Then([&] {
        EXPECT_FALSE(DisplayShown());
        EXPECT_TRUE(Planes() == before) << "video memory stays as it was";
        pc::HostMouseAt(300, 200);
        pc::HostMouseButton(1, true);
        pc::HostKey(scan::kLeftShift, true);
    });
    Then([] {
        EXPECT_FALSE(DisplayShown()) << "mouse moves, the right button and Shift do nothing";
        pc::HostMouseButton(1, false);
        pc::HostKey(scan::kLeftShift, false);
    });
    Then([] {
        EXPECT_FALSE(DisplayShown());
        Type("b");
    });
    BlankScreen();
    EXPECT_EQ(fake_input::Pending(), 0u);
    EXPECT_TRUE(DisplayShown());
    EXPECT_FALSE(KeyWaiting()) << "the key that ended the blank is discarded";
    EXPECT_TRUE(Planes() == before);
    uint16_t x = 0, y = 0;
    Mouse.GetPosition(x, y);
    EXPECT_EQ(x, 173);
    EXPECT_EQ(y, 356) << "the mouse goes back to where the pointer image is";
}

TEST_F(SimpleTasks, BlankScreenEndsWhenALeftClickIsReleased) {
    // The press alone must not end the blank; as the release ends it, no button is left down for
    // the screen that comes back.
    Then([] { pc::HostMouseButton(0, true); });
    Then([] {
        EXPECT_FALSE(DisplayShown()) << "held: still blank";
        pc::HostMouseButton(0, false);
    });
    BlankScreen();
    EXPECT_EQ(fake_input::Pending(), 0u);
    EXPECT_TRUE(DisplayShown());
}

TEST_F(SimpleTasks, ViewOsScreenShowsTheDosScreenAndReturnsToTheUpperHalf) {
    ShowLowerHalf();
    Then([] {
        EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs), StartVideoMode);
        std::string line;
        for (std::size_t i = 0; i < kDosScreenLine.size(); ++i)
            line += static_cast<char>(pc::MemB(0xB800, static_cast<uint16_t>(2 * i)));
        EXPECT_EQ(line, kDosScreenLine);
        EXPECT_EQ(ZoneTable[0], nullptr);
        Press(scan::kF1);
    });
    EXPECT_TRUE(ViewOsScreen());
    EXPECT_EQ(fake_input::Pending(), 0u);
    // Mode 12h is the 640 by 480 graphics mode. The font, the colours and the start line have to
    // be right again after the text mode, which is what the checks below look at.
    EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs), 0x12);
    EXPECT_FALSE(DisplayShown()) << "the caller redraws";
    EXPECT_EQ(LowerHalfShown, 0);
    EXPECT_EQ(ShownStartLine(), 0);
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(ScreenFont.height, 19);
    EXPECT_EQ(ScreenFont.glyphs, ResourceBlocks[0]);
    EXPECT_EQ(SavedTextAreaCount(), 1) << "the DOS screen stays saved for the next time";
    const auto& menuColour = pc::Vga().dac.colour[6];
    EXPECT_EQ(menuColour[0], 63);
    EXPECT_EQ(menuColour[1], 35);
    EXPECT_EQ(menuColour[2], 35);
}

// A history of `rows` rows for View OS Screen: row i reads "history row i"
// in colour 1Eh (yellow on blue) and ends in '|' in column 80, so a row
// shifted sideways or cut short shows.
void AttachHistory(uint32_t rows) {
    std::vector<pc::ScrollbackCells> history(rows);
    for (uint32_t i = 0; i < rows; ++i) {
        std::string text = "history row " + std::to_string(i);
        text.resize(79, ' ');
        text += '|';
        for (int c = 0; c < 80; ++c) {
            history[i][2 * c] = static_cast<uint8_t>(text[c]);
            history[i][2 * c + 1] = 0x1E;
        }
    }
    const int fd = pc::CreateScrollbackFile(history);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(pc::AttachScrollbackFd(fd));
    close(fd);
}

// Row r (1-based) of the text screen: its characters, trailing blanks cut.
std::string TextRow(int r) {
    std::string s;
    for (int c = 0; c < 80; ++c)
        s += static_cast<char>(pc::MemB(0xB800, static_cast<uint16_t>((r - 1) * 160 + 2 * c)));
    // For a row of blanks find_last_not_of returns npos, and adding 1 wraps round to 0, so the
    // result is an empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}
// Row and column count from 1, a row takes 160 bytes, and the colour follows its character: row 2,
// column 1 is at offset 161.
uint8_t TextAttr(int r, int c) {
    return pc::MemB(0xB800, static_cast<uint16_t>((r - 1) * 160 + 2 * (c - 1) + 1));
}
std::string HistoryRow(int i) {
    std::string s = "history row " + std::to_string(i);
    s.resize(79, ' ');
    return s + '|';
}
// The BIOS cursor row of page 0, 1-based; 26 is just below the screen.
int CursorRowShown() {
    // The BIOS keeps the column in the first byte and the row in the second, counted from 0; hence
    // one byte further and 1 added.
    return pc::MemB(pc::kBiosDataSeg, pc::kCursorPosOfs + 1) + 1;
}

// What the text screen shows `back` rows up in a history of `history` rows
// above the DOS screen of the fixture (its first line, the rest blank).
void ExpectScreenBack(int history, int back) {
    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE("row " + std::to_string(r) + ", " + std::to_string(back) + " rows back");
        // With 60 history rows and 10 back, row 1 shows history row 50, row 10 shows 59, row 11
        // the first line of the DOS screen, and the rest is blank. At 25 back the rows are 35 to
        // 59 and the DOS screen is out of sight.
        const int index = history - back + r - 1;  // into history rows, then the DOS screen
        if (index < history) {
            EXPECT_EQ(TextRow(r), HistoryRow(index));
            EXPECT_EQ(TextAttr(r, 1), 0x1E);
        } else {
            EXPECT_EQ(TextRow(r), index == history ? std::string(kDosScreenLine) : "");
        }
    }
    EXPECT_EQ(CursorRowShown(), back < 25 ? 1 + back : 26) << "the cursor moves with its screen";
}

TEST_F(SimpleTasks, ViewOsScreenScrollsThroughTheHistoryWithShiftPageKeys) {
    AttachHistory(60);
    // A page back each time, stopping at the oldest row; then forward.
    static constexpr struct {
        // A page is 25 rows. Two pages up give 50, the third stops at 60 and the fourth changes
        // nothing; down it goes to 35 and 10, and then to 0 instead of -15. The last step shows
        // that scrolling up still works from there.
        uint8_t scan;
        int back;  // rows back after the key
    } kSteps[] = {{0x49, 25}, {0x49, 50}, {0x49, 60}, {0x49, 60}, {0x51, 35},
                  {0x51, 10}, {0x51, 0},  {0x51, 0},  {0x49, 25}};
    Then([] {
        ExpectScreenBack(60, 0);
        EXPECT_EQ(TextAttr(1, 1), 0x07) << "the DOS screen as it was saved";
        pc::HostKey(scan::kLeftShift, true);
    });
    for (const auto& step : kSteps) {
        Then([&step] {
            SCOPED_TRACE(step.scan == 0x49 ? "Shift+PgUp" : "Shift+PgDn");
            Press(step.scan);
        });
        Then([&step] {
            ExpectScreenBack(60, step.back);
            EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs), StartVideoMode)
                << "still on the DOS screen";
        });
    }
    Then([] {
        pc::HostKey(scan::kLeftShift, false);
        Press(scan::kF1);
    });
    EXPECT_TRUE(ViewOsScreen());
    EXPECT_EQ(fake_input::Pending(), 0u);
    EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs), 0x12);
    EXPECT_FALSE(KeyWaiting());

    // The next time it opens on the last screen again.
    Then([] {
        ExpectScreenBack(60, 0);
        Press(scan::kEsc, 27);
    });
    EXPECT_TRUE(ViewOsScreen());
    EXPECT_EQ(fake_input::Pending(), 0u);
}

TEST_F(SimpleTasks, ViewOsScreenLeavesOnEveryOtherKeyOrAClick) {
    AttachHistory(30);
    // `shift` tells whether Shift is still down when the last key comes, and a scan code of 0
    // marks the click.
    static constexpr struct {
        const char* what;
        bool shift;
        uint8_t scan, character;
    } kLeaving[] = {
        {"PgUp without Shift", false, 0x49, 0},
        {"PgDn without Shift", false, 0x51, 0},
        {"Shift+Up", true, scan::kUp, 0},
        {"Shift+Home", true, scan::kHome, 0},
        {"Shift+A", true, 0x1E, 'A'},
        {"Enter", false, scan::kEnter, 13},
        {"a click", false, 0, 0},
    };
    for (const auto& k : kLeaving) {
        SCOPED_TRACE(k.what);
        // Each case first goes a page back, so that leaving is tested from within the history and
        // not from the last screen.
        Then([] { pc::HostKey(scan::kLeftShift, true); });
        Then([] { Press(0x49); });
        Then([&k] {
            ExpectScreenBack(30, 25);
            if (!k.shift) pc::HostKey(scan::kLeftShift, false);
        });
        Then([&k] {
            if (k.scan == 0) {
                Click(300, 200);
            } else {
                Press(k.scan, k.character);
            }
        });
        EXPECT_TRUE(ViewOsScreen());
        EXPECT_EQ(fake_input::Pending(), 0u);
        EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs), 0x12);
        EXPECT_FALSE(KeyWaiting()) << "the key that ended it is discarded";
        // A Shift still held here would carry over into the next case.
        if (k.shift) pc::HostKey(scan::kLeftShift, false);
    }
}

TEST_F(SimpleTasks, ViewOsScreenWithoutHistoryIgnoresTheShiftPageKeys) {
    // 0 runs without a history attached, 1 with one shorter than a page. With one row, Shift+PgUp
    // goes 1 back: row 1 shows the history, row 2 the DOS line, and the cursor is in row 2.
    for (uint32_t rows : {0u, 1u}) {
        if (rows) AttachHistory(rows);
        SCOPED_TRACE(std::to_string(rows) + " history rows");
        Then([] { pc::HostKey(scan::kLeftShift, true); });
        Then([] { Press(0x51); });
        Then([rows] {
            ExpectScreenBack(static_cast<int>(rows), 0);
            Press(0x49);
        });
        Then([rows] {
            // Less than a page back: to the oldest row, or nowhere.
            ExpectScreenBack(static_cast<int>(rows), static_cast<int>(rows));
            EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs), StartVideoMode);
            pc::HostKey(scan::kLeftShift, false);
        });
        Then([] { Press(scan::kF1); });
        EXPECT_TRUE(ViewOsScreen());
        EXPECT_EQ(fake_input::Pending(), 0u);
    }
}

}  // namespace
