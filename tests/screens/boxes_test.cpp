/*
 * Opens the error and confirm boxes under scripted input and checks what they draw, what they
 * answer and what they leave behind. A box that is shown does not return until input closes it, so
 * the timeline goes to fake_input::Play before the call, and a Probe in it inspects pixels and
 * zones while the box is up. The fixture scribbles over the planes first, so equal Screen() copies
 * from before and after show that the covered area came back. Place and closing behaviour also
 * depend on the globals LowerHalfShown and LowerHalfWanted, which ShowLowerHalf sets together. The
 * error text table and the speaker tone are also checked directly, without a box.
 */
#include "widgets/boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/zones.h"
#include "platform/devices/timer.h"
#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "tests/support/screen_fixture.h"

namespace {

using fake_input::Buttons;
using fake_input::Key;
using fake_input::MoveTo;
using fake_input::Probe;
using screen_fixture::Pixel;
using screen_fixture::TextAt;

// BIOS key words: the scan code in the high byte, the character in the low byte, so 0x1C0D is scan
// code 1Ch with character 13.
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B;

class BoxesTest : public screen_fixture::ScreenTest {
  protected:
    void SetUp() override {
        screen_fixture::ScreenTest::SetUp();
        SettingsBlock.ArrowMouse = 0;
        SetUpPointer();
        // Left of both box places, which begin at x = 140, so the pointer starts on no button.
        Mouse.SetPosition(20, 20);
        // Rows 0 to 759 cover both halves: the lower one starts at row 280 and 280 + 480 - 1 =
        // 759. On a blank background an area that was not restored could go unnoticed.
        screen_fixture::ScribblePlanes(0, 759);
        ZoneList.AddKeyZone(1, 0x3F, 0);  // the screen underneath keeps its zones
    }
    // A copy of the four 64 KB planes, one after the other, with the end of each zeroed. Offset
    // 0xF000 is row 61440 / 80 = 768, past the scribbled rows, so whatever changes there does not
    // count in a comparison.
    std::vector<uint8_t> Screen() {
        auto all = screen_fixture::Planes();
        for (int p = 0; p < 4; ++p) {
            std::fill(all.begin() + p * 0x10000 + 0xF000, all.begin() + (p + 1) * 0x10000, 0);
        }
        return all;
    }
    // Both flags are set alike so that closing a box finds no pending change of half; a test that
    // wants one clears LowerHalfWanted afterwards.
    void ShowLowerHalf() {
        LowerHalfShown = 1;
        LowerHalfWanted = 1;
        SetDisplayStart(0, 280, 80);
    }
    // The picture while an error box waits, then Enter.
    std::vector<uint8_t> ErrorBoxPicture(uint16_t code, const char* text) {
        // Filled by the probe during the ErrorBox call, which is why it must outlive the timeline
        // step that refers to it.
        std::vector<uint8_t> seen;
        fake_input::Play({Probe([&] { seen = Screen(); }), Key(kEnter)});
        ErrorBox(code, text);
        return seen;
    }
};

// Listed codes are mixed with unlisted neighbours (40 and 41, 80 and 81, 150 and 151), which must
// fall back to the numbered text. Code 0 gives an empty string, and 65535 checks the top of the
// 16-bit range.
TEST_F(BoxesTest, ErrorTextTable) {
    struct Case {
        uint16_t code;
        const char* text;
    } cases[] = {
        {0, ""},
        {1, "DOS error number 1"},
        {2, "File not found"},
        {5, "Entrance not allowed"},
        {14, "DOS error number 14"},
        {16, "Attempt to remove current directory"},
        {18, "File not found"},
        {23, "Data error (CRC)"},
        {40, "Drive not ready"},
        {41, "DOS error number 41"},
        {80, "File already exists"},
        {81, "DOS error number 81"},
        {83, "Critical error"},
        {100, "DOS error number 100"},
        {101, "DOS error number 101"},
        {150, "Disk is write-protected"},
        {151, "DOS error number 151"},
        {152, "Drive is not ready"},
        {160, "PRN device not ready"},
        {162, "DOS error number 162"},
        {200, "DOS error number 200"},
        {222, "DOS error number 222"},  // the box, not the table, names 222
        {224, "Printer not ready"},
        {65535, "DOS error number 65535"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorText(c.code).Str(), c.text) << c.code;
}

TEST_F(BoxesTest, SpeakerToneSoundsForTwoTicks) {
    pc::ClearSpeakerLog();
    SpeakerTone(1500, 2);
    auto log = pc::SpeakerLog();
    ASSERT_EQ(log.size(), 2u);
    // The first argument is a timer divisor: 1193182 / 1500 is about 795.45 Hz. The second log
    // entry, with 0 Hz, is the tone going off.
    EXPECT_NEAR(log[0].hz, 1193182.0 / 1500, 0.5);
    EXPECT_EQ(log[1].hz, 0);
    // Two tick boundaries pass: between one and two tick lengths.
    EXPECT_GE(log[1].ms - log[0].ms, 50u);
    // Two ticks of about 55 ms last at most 110 ms; the rest is slack for a busy host.
    EXPECT_LE(log[1].ms - log[0].ms, 250u);
    // Bits 0 and 1 of port 61h gate the timer to the speaker, so both must be off again.
    EXPECT_EQ(pc::PortIn(0x61) & 0x03, 0);
}

TEST_F(BoxesTest, ErrorBoxPlaceSoundAndRestoredArea) {
    struct Case {
        bool lower;
        int y1;
    } cases[] = {{false, 163}, {true, 448}};
    // The lower box lies 448 - 163 = 285 lines further down and its text 26 - 11 = 15 rows, which
    // makes 19 lines a row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower ? "lower half" : "upper half");
        // The upper case has to come first, since nothing here switches back to the upper half.
        if (c.lower) ShowLowerHalf();
        const auto before = Screen();
        pc::ClearSpeakerLog();
        // Without this flag a probe that never ran would leave its expectations unchecked and the
        // test would still pass.
        bool looked = false;
        fake_input::Play({Probe([&] {
                              looked = true;
                              const int x1 = 140, y1 = c.y1, x2 = 500, y2 = c.y1 + 156;
                              EXPECT_EQ(Pixel(x1, y1), 0);
                              EXPECT_EQ(Pixel(x2, y2), 0);
                              EXPECT_EQ(Pixel(x1 + 1, y1 + 40), 15);
                              EXPECT_EQ(Pixel(x1 + 2, y1 + 40), 8);
                              EXPECT_EQ(Pixel(x1 + 5, y1 + 140), 6);  // body in the menu colour
                              EXPECT_EQ(Pixel(x1 + 20, y1 + 30), 0);  // message panel
                              EXPECT_EQ(Pixel(x1 + 21, y1 + 30), 8);
                              // Picture 19 below the panel, the Enter button at the right edge.
                              EXPECT_EQ(Pixel(x1 + 29 + screen_fixture::kImageClear, y1 + 58),
                                        screen_fixture::ImageColour(19));
                              // The picture is transparent at its corner, so the body colour shows
                              // there; its own colour is sampled kImageClear pixels to the right.
                              EXPECT_EQ(Pixel(x1 + 29, y1 + 58), 6);
                              EXPECT_EQ(Pixel(x2 - 160, y1 + 80), 0);
                              EXPECT_EQ(Pixel(x2 - 159, y1 + 80), 15);
                              EXPECT_EQ(Pixel(x2 - 156 + screen_fixture::kImageClear, y1 + 57),
                                        screen_fixture::ImageColour(17));
                              // 14 characters centred on column 40 start at 40 - 7 = 33.
                              EXPECT_TRUE(TextAt(33, c.lower ? 26 : 11, "File not found", 7, 4, 0));
                              ASSERT_NE(ZoneTable[200], nullptr);
                              EXPECT_EQ(ZoneTable[200]->key, 13);
                              EXPECT_EQ(ZoneTable[201], nullptr);
                          }),
                          Key(kEnter)});
        ErrorBox(2, "");
        EXPECT_TRUE(looked);
        EXPECT_EQ(Screen(), before);
        EXPECT_EQ(RegionDepth, 0);
        // The box's zones start at index 200 and must go with it, while zone 0 of the screen
        // underneath stays.
        EXPECT_EQ(ZoneTable[200], nullptr);
        ASSERT_NE(ZoneTable[0], nullptr);
        auto log = pc::SpeakerLog();
        ASSERT_FALSE(log.empty());
        EXPECT_NEAR(log[0].hz, 795.45, 0.5);
    }
}

// Which text wins: 222 overrides even a given text, other codes yield to a given text, and the
// table is used only when none is given. Whole pictures are compared, so each box must also
// restore the background for the next.
TEST_F(BoxesTest, ErrorBoxTexts) {
    const auto damaged = ErrorBoxPicture(0, "Dorvek data damaged");
    EXPECT_EQ(ErrorBoxPicture(222, ""), damaged);
    EXPECT_EQ(ErrorBoxPicture(222, "Some other text"), damaged);
    EXPECT_EQ(ErrorBoxPicture(101, ""), ErrorBoxPicture(0, "DOS error number 101"));
    EXPECT_EQ(ErrorBoxPicture(7, "Given text"), ErrorBoxPicture(0, "Given text"));
    // Code 0 and no text: an empty panel.
    std::vector<uint8_t> empty = ErrorBoxPicture(0, "");
    // Plane p supplies bit p of the colour. For (164, 190) the byte is 190 * 80 + 20 = 15220 and
    // the bit is 7 - 4 = 3.
    auto colourAt = [&](int x, int y) {
        uint8_t v = 0;
        for (int p = 0; p < 4; ++p) {
            v |= ((empty[p * 0x10000 + y * 80 + x / 8] >> (7 - x % 8)) & 1) << p;
        }
        return v;
    };
    for (int y = 190; y < 209; ++y) {
        for (int x = 164; x < 477; ++x) ASSERT_EQ(colourAt(x, y), 7) << x << "," << y;
    }
}

TEST_F(BoxesTest, ErrorBoxWaitsForEnterOrItsButton) {
    bool open = false;
    // None of the three keys may close the box, not even 0x3F00, which carries the 0x3F of the
    // zone added in SetUp. No Enter follows, so only the click can end the wait.
    fake_input::Play({Key(0x1579), Key(kEsc), Key(0x3F00),
                      Probe([&] { open = Pixel(140, 163) == 0; }), MoveTo(420, 250), Buttons(1),
                      Buttons(0)});
    ErrorBox(2, "");
    EXPECT_TRUE(open);
    // Had an earlier key closed the box, later steps would remain unapplied.
    EXPECT_EQ(fake_input::S().applied, fake_input::S().timeline.size());
}

// The three answers are 13 for yes, 80 for no and 27 for cancel, whether they come from a key or
// from a button.
TEST_F(BoxesTest, ConfirmBoxAnswers) {
    struct Case {
        const char* what;
        std::vector<fake_input::Step> steps;
        uint8_t answer;
    } cases[] = {
        {"y", {Key(0x1579)}, 13},
        {"Y", {Key(0x1559)}, 13},
        {"Enter", {Key(kEnter)}, 13},
        {"n", {Key(0x316E)}, 80},
        {"N", {Key(0x314E)}, 80},
        {"Esc", {Key(kEsc)}, 27},
        {"others ignored", {Key(0x2D78), Key(0x1071), Key(0x3B00), Key(0x3F00), Key(kEsc)}, 27},
        {"yes button", {MoveTo(165, 280), Buttons(1), Buttons(0)}, 13},
        {"no button", {MoveTo(243, 280), Buttons(1), Buttons(0)}, 80},
        {"cancel button", {MoveTo(400, 300), Buttons(1), Buttons(0)}, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Screen();
        fake_input::Play(c.steps);
        EXPECT_EQ(ConfirmBox(0, "Save Menu Entries"), c.answer);
        // An early close would leave steps over; this matters most for the ignored keys, whose
        // final Esc must be what answers.
        EXPECT_EQ(fake_input::S().applied, c.steps.size());
        EXPECT_EQ(Screen(), before);
        EXPECT_EQ(ZoneTable[200], nullptr);
    }
}

TEST_F(BoxesTest, ConfirmBoxLooksAndPlace) {
    struct Case {
        bool lower;
        int y1;
        int row;
    } cases[] = {{false, 163, 11}, {true, 448, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower ? "lower half" : "upper half");
        if (c.lower) ShowLowerHalf();
        bool looked = false;
        fake_input::Play({Probe([&] {
                              looked = true;
                              const int x1 = 140, y1 = c.y1, x2 = 500, y2 = c.y1 + 186;
                              EXPECT_EQ(Pixel(x1, y1), 0);
                              EXPECT_EQ(Pixel(x2, y2), 0);
                              EXPECT_EQ(Pixel(x1 + 5, y1 + 60), 6);
                              // "Run Editor ?" is 12 characters: column 34.
                              EXPECT_TRUE(TextAt(34, c.row, "Run Editor ?", 7, 4, 0));
                              // Picture 15 (transparent 3), the cancel key button with the Esc
                              // picture.
                              EXPECT_EQ(Pixel(x1 + 25 + screen_fixture::kImageClear, y1 + 66),
                                        screen_fixture::ImageColour(15));
                              EXPECT_EQ(Pixel(x2 - 180, y2 - 50), 0);
                              EXPECT_EQ(Pixel(x2 - 173 + screen_fixture::kImageClear, y2 - 79),
                                        screen_fixture::ImageColour(18));
                              // Yes and no buttons: outlines and bevels only, unfilled.
                              EXPECT_EQ(Pixel(x1 + 4, y1 + 118), 0);
                              EXPECT_EQ(Pixel(x1 + 5, y1 + 118), 15);
                              EXPECT_EQ(Pixel(x1 + 82, y1 + 118), 0);
                              EXPECT_EQ(Pixel(x1 + 124, y1 + 118), 8);
                              uint8_t keys[] = {27, 13, 'y', 'Y', 'n', 'N'};
                              for (int i = 0; i < 6; ++i) {
                                  ASSERT_NE(ZoneTable[200 + i], nullptr);
                                  EXPECT_EQ(ZoneTable[200 + i]->key, keys[i]);
                                  EXPECT_EQ(ZoneTable[200 + i]->extended, 0);
                              }
                          }),
                          Key(kEsc)});
        // The caller passes the bare question; the box appends the " ?" that the probe looks for.
        EXPECT_EQ(ConfirmBox(1, "Run Editor"), 27);
        EXPECT_TRUE(looked);
    }
}

// A first argument of 1 makes the question subject to SettingsBlock.Verify; with 0 it is asked
// regardless.
TEST_F(BoxesTest, VerifyOffSkipsOnlyTheQuestionsSubjectToIt) {
    SettingsBlock.Verify = 0;
    const auto before = Screen();
    fake_input::Play({});
    EXPECT_EQ(ConfirmBox(1, "Exit Dorvek"), 13);
    // With the empty timeline no input was even polled: the yes answer comes back at once and
    // nothing is drawn.
    EXPECT_EQ(fake_input::S().polls, 0);
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(ZoneTable[200], nullptr);

    bool shown = false;
    fake_input::Play({Probe([&] { shown = Pixel(140, 163) == 0; }), Key(0x316E)});
    EXPECT_EQ(ConfirmBox(0, "Save Menu Entries"), 80);
    EXPECT_TRUE(shown);
}

// With TaskScreenActive 1 the lower half stays shown after closing; with 0 the display follows
// LowerHalfWanted back to the upper half. The expected LowerHalfShown therefore equals the task
// flag.
TEST_F(BoxesTest, ClosingLetsTheHalfFollowShiftExceptOverTheTaskScreen) {
    for (uint8_t task : {1, 0}) {
        SCOPED_TRACE(int(task));
        TaskScreenActive = task;
        ShowLowerHalf();
        LowerHalfWanted = 0;  // Shift was let go while the box was open
        fake_input::Play({Key(kEnter)});
        ErrorBox(2, "");
        EXPECT_EQ(LowerHalfShown, task);
        fake_input::Play({Key(kEnter)});
        // The error box may have switched to the upper half, so the starting state is set up again
        // for the confirm box.
        ShowLowerHalf();
        LowerHalfWanted = 0;
        EXPECT_EQ(ConfirmBox(0, "Save Menu Entries"), 13);
        EXPECT_EQ(LowerHalfShown, task);
    }
    TaskScreenActive = 0;
}

}  // namespace
