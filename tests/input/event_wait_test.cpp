/*
 * Runs WaitEvent against scripted input and checks which key code comes out and what the screen
 * shows meanwhile. Wait hands a timeline to the fake input and then stays in WaitEvent until a key
 * or click matches a zone. Input that matches none is swallowed, so such timelines need a closing
 * key like F5. The fixture sets up the pointer, draws two buttons and registers their zones along
 * with two keyboard-only ones.
 */
#include "widgets/event_wait.h"

#include <gtest/gtest.h>

#include "graphics/panels.h"
#include "platform/devices/machine.h"
#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "tests/support/screen_fixture.h"

namespace {

using fake_input::Buttons;
using fake_input::Flags;
using fake_input::Idle;
using fake_input::Key;
using fake_input::MoveTo;
using fake_input::Probe;
using screen_fixture::Pixel;

// A key word has the scan code in its high byte and the character in its low byte. A low byte of 0
// means an extended key whose code is the high byte: 3F00h gives 3Fh with ExtendedKey 1.
constexpr uint16_t kF5 = 0x3F00;  // a keyboard-only zone ends every timeline
constexpr Rect kButtonB{100, 100, 200, 150};
constexpr Rect kButtonAltE{300, 100, 400, 150};

class EventWaitTest : public screen_fixture::ScreenTest {
  protected:
    void SetUp() override {
        screen_fixture::ScreenTest::SetUp();
        SettingsBlock.ArrowMouse = 0;
        SetUpPointer();
        screen_fixture::ScribblePlanes(0, 759);
        DrawButton(kButtonB, 0, 8, 7, 15, true, true, false);
        DrawButton(kButtonAltE, 0, 8, 7, 15, true, true, false);
        // 'b' and 'B' share one button. A click on it gives 'b', whose slot comes first.
        ZoneList.AddZone(kButtonB, 0, 'b', 0);
        ZoneList.AddZone(kButtonB, 0, 'B', 0);
        ZoneList.AddKeyZone(0, 'V', 0);
        ZoneList.AddZone(kButtonAltE, 1, 0x12, 0);
        ZoneList.AddKeyZone(1, 0x3F, 0);
        Mouse.SetPosition(20, 20);
    }
    uint8_t Wait(std::vector<fake_input::Step> timeline, bool followShift = false,
                 uint8_t firstZone = 0) {
        // The timeline has to be in place before the call, because WaitEvent comes back only with
        // a matching event.
        fake_input::Play(std::move(timeline));
        uint8_t code = 0xEE;
        WaitEvent(firstZone, followShift, code);
        return code;
    }
    // The picture without the pointer's background buffer.
    std::vector<uint8_t> Screen() {
        auto all = screen_fixture::Planes();
        for (int p = 0; p < 4; ++p) {
            // Drawing the pointer leaves its background from F000h on, which would spoil a
            // comparison with an earlier picture.
            std::fill(all.begin() + p * 0x10000 + 0xF000, all.begin() + (p + 1) * 0x10000, 0);
        }
        return all;
    }
};

TEST_F(EventWaitTest, LetterCaseFollowsTheShownHalf) {
    // 'b' and 'B' follow the half: 3042h ('B') comes out as 'b' while the upper one is shown, and
    // 3062h ('b') as 'B' while the lower one is. 2F76h ('v') matches no zone, so the wait goes on
    // to F5.
    struct Case {
        const char* what;
        uint8_t lower;
        uint16_t word;
        uint8_t code, extended;
    } cases[] = {
        {"b, upper", 0, 0x3062, 'b', 0},
        {"B with Caps Lock, upper", 0, 0x3042, 'b', 0},
        {"b, lower", 1, 0x3062, 'B', 0},
        {"B, lower", 1, 0x3042, 'B', 0},
        {"V is not folded", 0, 0x2F56, 'V', 0},
        {"v has no zone", 0, 0x2F76, 0x3F, 1},
        {"v, lower, not folded", 1, 0x2F76, 0x3F, 1},
        {"z swallowed", 0, 0x2C7A, 0x3F, 1},
        {"Alt-Q swallowed", 0, 0x1000, 0x3F, 1},
        {"Alt-E", 0, 0x1200, 0x12, 1},
        {"character 12h is not Alt-E", 0, 0x2012, 0x3F, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LowerHalfShown = c.lower;
        EXPECT_EQ(Wait({Key(c.word), Key(kF5)}), c.code);
        EXPECT_EQ(ExtendedKey, c.extended);
    }
}

TEST_F(EventWaitTest, ShiftPressShowsTheLowerHalfBeforeTheKeyArrives) {
    InstallInputHooks();
    // 'B' proves that the half changed before the key was looked up: with the upper half still
    // shown, 3042h would come out as 'b'. The second wait proves the same for the way back.
    EXPECT_EQ(Wait({Flags(0x02), Idle(), Key(0x3042)}, true), 'B');
    EXPECT_EQ(LowerHalfShown, 1);
    EXPECT_EQ(DisplayStartY, 280);
    EXPECT_EQ(Wait({Flags(0x00), Idle(), Key(0x3062)}, true), 'b');
    EXPECT_EQ(LowerHalfShown, 0);
    EXPECT_EQ(DisplayStartY, 0);
    RemoveInputHooks();
}

TEST_F(EventWaitTest, RightButtonShowsTheLowerHalfAndMovesThePointerWithIt) {
    InstallInputHooks();
    Mouse.SetPosition(300, 400);
    // Takes the pointer's y while the right button is down and after its release: 400 + 280 = 680,
    // then 400 again.
    std::vector<uint16_t> seenY;
    EXPECT_EQ(
        Wait({Buttons(2), Idle(), Probe([&] { seenY.push_back(fake_input::S().y); }), Buttons(0),
              Idle(), Probe([&] { seenY.push_back(fake_input::S().y); }), Key(kF5)},
             true),
        0x3F);
    EXPECT_EQ(seenY, (std::vector<uint16_t>{680, 400}));
    EXPECT_EQ(LowerHalfShown, 0);
    RemoveInputHooks();
}

TEST_F(EventWaitTest, ADialogDoesNotFollowShift) {
    InstallInputHooks();
    // The wish for the lower half is still recorded in LowerHalfWanted, but with followShift false
    // the upper half stays, so 3062h remains 'b'.
    EXPECT_EQ(Wait({Flags(0x02), Idle(), Key(0x3062)}, false), 'b');
    EXPECT_EQ(LowerHalfShown, 0);
    EXPECT_EQ(LowerHalfWanted, 1);
    RemoveInputHooks();
}

TEST_F(EventWaitTest, OnlyTheGroupFromFirstZoneCounts) {
    ZoneList.AddKeyZone(0, 'y', 200);
    // The zone for 'b' is in slot 0, outside the group that starts at 200, so the key is dropped
    // and 'y' ends the wait.
    EXPECT_EQ(Wait({Key(0x3062), Key(0x1579)}, false, 200), 'y');
    EXPECT_EQ(ZoneList.Found, 200);
}

TEST_F(EventWaitTest, AKeyOnAButtonFlashesItAKeyboardOnlyZoneDoesNot) {
    const auto before = Screen();
    struct Case {
        uint16_t word;
        bool flashes;
    } cases[] = {{0x3062, true}, {kF5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The flash holds the button down for a moment, so the time spent tells whether there was
        // one. F5 has no area to flash.
        uint64_t t0 = pc::HostMillis();
        Wait({Key(c.word)});
        uint64_t took = pc::HostMillis() - t0;
        if (c.flashes) {
            EXPECT_GE(took, 45u);
        } else {
            EXPECT_LT(took, 45u);
        }
        EXPECT_EQ(Screen(), before);  // button raised again, pointer erased
    }
}

TEST_F(EventWaitTest, ClicksCountOnReleaseOverTheSameZone) {
    const auto before = Screen();
    // x = 250 lies in the gap between the buttons, which end at 200 and start at 300. Leaving the
    // button while holding cancels nothing for good: the place of the release decides, provided
    // the press was on the same zone.
    struct Case {
        const char* what;
        std::vector<fake_input::Step> steps;
        uint8_t code, extended;
    } cases[] = {
        {"click", {MoveTo(150, 125), Buttons(1), Idle(), Buttons(0)}, 'b', 0},
        {"moved off and released",
         {MoveTo(150, 125), Buttons(1), MoveTo(250, 125), Buttons(0), Key(kF5)},
         0x3F,
         1},
        {"moved off and back",
         {MoveTo(150, 125), Buttons(1), MoveTo(250, 125), MoveTo(150, 125), Buttons(0)},
         'b',
         0},
        {"an extended zone", {MoveTo(350, 125), Buttons(1), Buttons(0)}, 0x12, 1},
        {"on the outline", {MoveTo(100, 125), Buttons(1), Buttons(0), Key(kF5)}, 0x3F, 1},
        {"pressed outside, released on it",
         {MoveTo(20, 20), Buttons(1), MoveTo(150, 125), Buttons(0), Key(kF5)},
         0x3F,
         1},
        {"key and button at once",
         {MoveTo(150, 125),
          [] {
              // The key and the left button arrive in one step with the pointer on 'b'. The key
              // wins, so 12h comes out.
              fake_input::Step s = Key(0x1200);
              s.buttons = 1;
              return s;
          }()},
         0x12,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case can end with the button still down, as the last one does, so each starts released
        // and away from both buttons.
        fake_input::S().buttons = 0;
        Mouse.SetPosition(20, 20);
        EXPECT_EQ(Wait(c.steps), c.code);
        EXPECT_EQ(ExtendedKey, c.extended);
        EXPECT_EQ(Screen(), before);
    }
}

TEST_F(EventWaitTest, AHeldButtonLooksPressedOnlyWhileThePointerIsOnIt) {
    std::vector<uint8_t> shadow;
    // Column 101 is just inside the left outline, where the colour differs between a pressed and a
    // raised button.
    auto look = [&] { shadow.push_back(Pixel(kButtonB.X1 + 1, 125)); };
    EXPECT_EQ(Wait({MoveTo(150, 125), Buttons(1), Idle(), Probe(look), MoveTo(250, 125), Idle(),
                    Probe(look), MoveTo(160, 125), Idle(), Probe(look), Buttons(0)}),
              'b');
    // Pressed: shadow 8 at the left edge; raised: light 15.
    EXPECT_EQ(shadow, (std::vector<uint8_t>{8, 15, 8}));
}

TEST_F(EventWaitTest, WithoutAMouseOnlyKeysCount) {
    Fresh(false);
    ZoneList.AddZone(kButtonB, 0, 'b', 0);
    ZoneList.AddKeyZone(1, 0x3F, 0);
    // The press and release yield no event without a mouse, so the wait lasts until F5.
    EXPECT_EQ(Wait({Buttons(1), Buttons(0), Key(kF5)}), 0x3F);
}

}  // namespace
