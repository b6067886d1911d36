/*
 * Runs the intro and About screens against scripted input. Each test queues its steps with Then
 * before calling the screen routine. The steps look at the picture while the routine waits, then
 * supply the key or mouse action that moves it on. Afterwards fake_input::Pending must be zero,
 * which shows that the routine took the whole script. Resource blocks, the heap, the mouse and the
 * zone list are shared state, so the tests also compare them before and after.
 */
#include "screens/intro_about.h"

#include <gtest/gtest.h>

#include "state/globals.h"
#include "tests/core/spine_support.h"
#include "tests/support/tasks_harness.h"

namespace {

using namespace tasks_test;

class IntroAbout : public TasksTest {
  protected:
    // HomeDirectory: a directory holding `ovl` as DORVEK.OVL, or none.
    void UseHome(const std::string* ovl) {
        // A null ovl writes nothing but does not delete a file from an earlier call in the same
        // test, so a case without the file has to come first.
        if (ovl) spine_test::WriteFile(dir_ / "DORVEK.OVL", *ovl);
        HomeDirectory.Assign(spine_test::DosDir(dir_.path()));
    }
    spine_test::TempDir dir_;
};

TEST_F(IntroAbout, IntroShowsBothPicturesAndDiscardsTheKeyThatEndsIt) {
    // The intro draws from blocks that are already loaded. The test loads them and also releases
    // them at the end.
    LoadTestBlocks(24, 25);
    HideDisplay();
    Then([] {
        EXPECT_TRUE(DisplayShown());
        EXPECT_EQ(Pixel(40, 35), BlockColour(24));
        EXPECT_EQ(Pixel(40, 340), BlockColour(25));
        EXPECT_EQ(Pixel(0, 0), 15) << "white outline";
        EXPECT_EQ(Pixel(639, 479), 15);
        EXPECT_EQ(Pixel(1, 1), 7) << "light grey page";
        // A right click and a mouse move do not end it; a key that means
        // something elsewhere does, and goes nowhere.
        pc::HostMouseAt(200, 200);
        pc::HostMouseButton(1, true);
        pc::HostMouseButton(1, false);
    });
    // That this step finds the picture still shown proves the mouse events of the first step did
    // not end the intro.
    Then([] {
        EXPECT_TRUE(DisplayShown());
        PressWith(scan::kAlt, 0x2D);  // Alt-X
    });
    ShowIntro();
    EXPECT_EQ(fake_input::Pending(), 0u);
    // The Alt-X must be swallowed, or the next screen would act on it.
    EXPECT_FALSE(KeyWaiting());
    ReleaseBlock(25);
    ReleaseBlock(24);
}

TEST_F(IntroAbout, AboutShowsTheUpperHalfAndPutsTheMouseBack) {
    const std::string ovl = TestResourceFile();
    UseHome(&ovl);
    for (bool lower : {false, true}) {
        SCOPED_TRACE(lower ? "from the lower half" : "from the upper half");
        ZoneList.ClearZones(0);
        DrawMainScreen();
        ShowDisplay();
        if (lower) ShowLowerHalf();
        Mouse.SetPosition(200, lower ? 400 : 120);
        // The position is read back after being set, so the later comparison uses what the mouse
        // driver itself reports.
        uint16_t x0 = 0, y0 = 0;
        Mouse.GetPosition(x0, y0);
        // The About page drops the zones of the screen underneath.
        ZoneList.ClearZones(0);
        // Measured after the main screen is drawn, so that only the About page's own allocations
        // can make a difference.
        const uint32_t heap = pc::HeapInUse();
        Then([&] {
            EXPECT_TRUE(DisplayShown());
            // This matters in the second pass, where the lower half was on view before the call.
            EXPECT_EQ(ShownStartLine(), 0);
            EXPECT_EQ(Pixel(350, 35), BlockColour(26));
            EXPECT_EQ(Pixel(35, 20), BlockColour(27));
            EXPECT_EQ(Pixel(0, 0), 15);
            EXPECT_EQ(ZoneTable[0], nullptr) << "the About page has no zones";
            EXPECT_EQ(pc::HeapInUse(), heap) << "its pictures are released once drawn";
            EXPECT_EQ(ResourceBlocks[26], nullptr);
            EXPECT_EQ(ResourceBlocks[27], nullptr);
            pc::HostMouseButton(0, true);
        });
        // The page ends on the release, not the press. Moving to (500, 100) first makes sure there
        // is a changed position to put back.
        Then([] {
            EXPECT_TRUE(DisplayShown()) << "a held left button keeps the page";
            pc::HostMouseAt(500, 100);
            pc::HostMouseButton(0, false);
        });
        EXPECT_TRUE(AboutTask());
        EXPECT_EQ(fake_input::Pending(), 0u);
        EXPECT_EQ(LastError, 0);
        EXPECT_FALSE(DisplayShown()) << "the caller redraws";
        uint16_t x = 0, y = 0;
        Mouse.GetPosition(x, y);
        EXPECT_EQ(x, x0);
        EXPECT_EQ(y, y0) << "the position from before the switch";
        EXPECT_EQ(pc::HeapInUse(), heap);
    }
}

TEST_F(IntroAbout, AMissingOrShortResourceFileGivesTheErrorBox) {
    const std::string shortFile = TestResourceFile().substr(0, 90000);  // ends inside block 26
    struct Case {
        const char* what;
        const std::string* ovl;
    } cases[] = {{"no DORVEK.OVL", nullptr}, {"DORVEK.OVL cut short", &shortFile}};
    // The case without a file runs first because UseHome leaves earlier files in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseHome(c.ovl);
        const uint32_t heap = pc::HeapInUse();
        const std::vector<uint8_t> before = Planes();
        Then([&] {
            EXPECT_TRUE(DisplayShown());
            CellPos at = FindText("Cannot load overlay file", TestFont());
            // A row of 0 means the text was not found on the screen.
            EXPECT_NE(at.row, 0) << "the error box shows the text";
            EXPECT_EQ(ZoneTable[0]->key, 'a') << "over the screen it was called from";
            Press(scan::kEnter, 13);
        });
        EXPECT_FALSE(AboutTask());
        EXPECT_EQ(fake_input::Pending(), 0u);
        EXPECT_NE(LastError, 0);
        EXPECT_EQ(pc::HeapInUse(), heap) << "nothing of blocks 26 and 27 stays allocated";
        EXPECT_EQ(ResourceBlocks[26], nullptr);
        EXPECT_EQ(ResourceBlocks[27], nullptr);
        EXPECT_TRUE(Planes() == before) << "the box restores the screen";
    }
}

}  // namespace
