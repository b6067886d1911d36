/*
 * Checks the keyboard routines and the mouse wrapper against fake BIOS and driver interrupts. Key
 * tests put BIOS key words into the fake buffer and look at the code returned and at ExtendedKey,
 * the global that tells later code which kind of key it was. Mouse tests compare the wrapper's
 * results with the fake driver's state and its log of calls. The wrapper talks to the driver only
 * after Init has found a mouse, so Init has to come before any other operation.
 */
#include "input/keyboard_mouse.h"

#include <gtest/gtest.h>

#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "tests/support/screen_fixture.h"

namespace {

using fake_input::Key;

class KeyboardMouseTest : public screen_fixture::ScreenTest {};

// The low byte of the word decides: if it is not zero it is the code and the key is plain,
// otherwise the high byte is the code and the key is extended. So 0x1E61 gives 0x61 and 0x3B00
// gives 0x3B, while 0x00FF is plain although its scan byte is zero.
TEST_F(KeyboardMouseTest, KeyWordsBecomeCodeAndExtendedFlag) {
    struct Case {
        const char* name;
        uint16_t word;
        uint8_t code;
        uint8_t extended;
    } cases[] = {
        {"F1", 0x3B00, 0x3B, 1},    {"a", 0x1E61, 0x61, 0},       {"Ctrl-2", 0x0300, 0x03, 1},
        {"Esc", 0x011B, 0x1B, 0},   {"Alt-X", 0x2D00, 0x2D, 1},   {"Ctrl-PgUp", 0x8400, 0x84, 1},
        {"Enter", 0x1C0D, 0x0D, 0}, {"char FF", 0x00FF, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two copies, because PollKey and ReadKeyCode each remove one.
        fake_input::S().keys = {c.word, c.word};
        // Starting from the opposite value proves that the flag is written for both kinds of key,
        // not just set for extended ones.
        ExtendedKey = c.extended ? 0 : 1;
        uint8_t code = 0;
        ASSERT_TRUE(PollKey(code));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ExtendedKey, c.extended);
        ExtendedKey = c.extended ? 0 : 1;
        EXPECT_EQ(ReadKeyCode(), c.code);
        EXPECT_EQ(ExtendedKey, c.extended);
    }
}

TEST_F(KeyboardMouseTest, KeyWaitingLeavesTheKeyAndPollKeyWithoutOneTouchesNothing) {
    fake_input::S().keys = {0x1E61};
    EXPECT_TRUE(KeyWaiting());
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(fake_input::S().keys.size(), 1u);

    fake_input::S().keys.clear();
    EXPECT_FALSE(KeyWaiting());
    // An arbitrary marker: it must survive, since callers may rely on code and ExtendedKey only
    // when PollKey returns true.
    uint8_t code = 0x77;
    ExtendedKey = 1;
    EXPECT_FALSE(PollKey(code));
    EXPECT_EQ(code, 0x77);
    EXPECT_EQ(ExtendedKey, 1);
}

TEST_F(KeyboardMouseTest, FlushKeyboardDiscardsEveryKey) {
    fake_input::S().keys = {0x1E61, 0x3B00};
    ExtendedKey = 0;
    // Flushing decodes each key as it discards it, so ExtendedKey can change. With an empty buffer
    // nothing is decoded and the flag keeps its value, as the two later calls show.
    FlushKeyboard();
    EXPECT_TRUE(fake_input::S().keys.empty());
    EXPECT_EQ(ExtendedKey, 1);  // as the last discarded key (F1) set it

    ExtendedKey = 1;
    FlushKeyboard();
    EXPECT_EQ(ExtendedKey, 1);
    ExtendedKey = 0;
    FlushKeyboard();
    EXPECT_EQ(ExtendedKey, 0);
}

// The same code can mean different keys in the two kinds, so a match in the wrong set must not
// count. The extended set is the first argument.
TEST_F(KeyboardMouseTest, KeyInSetsAsksOnlyTheSetOfTheCurrentKind) {
    const KeySet plain{0x1B, 0x0D};
    const KeySet extended{0x3B};
    ExtendedKey = 0;
    EXPECT_TRUE(KeyInSets(extended, plain, 0x1B));
    EXPECT_FALSE(KeyInSets(extended, plain, 0x3B));
    ExtendedKey = 1;
    EXPECT_FALSE(KeyInSets(extended, plain, 0x1B));
    EXPECT_TRUE(KeyInSets(extended, plain, 0x3B));
    // Both ends of the byte range.
    const KeySet ends{0x00, 0xFF};
    // ExtendedKey is still 1 here, so the first set is the one consulted and the empty plain set
    // plays no part.
    EXPECT_TRUE(KeyInSets(ends, KeySet{}, 0xFF));
    EXPECT_TRUE(KeyInSets(ends, KeySet{}, 0x00));
    EXPECT_FALSE(KeyInSets(ends, KeySet{}, 0xFE));
}

TEST_F(KeyboardMouseTest, InitNeedsAVectorAndAResetThatFindsAMouse) {
    MouseDevice m;
    // Empty vector: no call is made at all.
    fake_input::Install({}, false);
    // Set beforehand to show that Init clears an old value and does not merely leave the default.
    m.present = 1;
    m.Init();
    EXPECT_EQ(m.present, 0);
    EXPECT_TRUE(fake_input::S().calls.empty());

    fake_input::Install({}, true);
    // A driver that answers the reset with 0 reports no mouse, so a filled vector alone is not
    // enough.
    fake_input::S().resetAnswer = 0;
    m.Init();
    EXPECT_EQ(m.present, 0);
    EXPECT_EQ(fake_input::CallsOf(0x0000), 1);

    fake_input::S().resetAnswer = 0xFFFF;
    m.Init();
    EXPECT_EQ(m.present, 1);
    m.Init();  // a second Init resets the driver again
    EXPECT_EQ(fake_input::CallsOf(0x0000), 3);
}

TEST_F(KeyboardMouseTest, WithoutAMouseEveryOperationIsSilent) {
    // A new install gives an empty call log, without the reset made while the fixture was set up,
    // so the final check covers just this device's calls.
    fake_input::Install({}, true);
    MouseDevice m;  // present stays 0: the driver exists but nobody asked it
    // Both buttons are down in the driver, yet ButtonDown must answer false for either selector.
    fake_input::S().buttons = 3;
    uint16_t x = 11, y = 22;
    m.GetPosition(x, y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 22);
    EXPECT_FALSE(m.ButtonDown(0x4B));
    EXPECT_FALSE(m.ButtonDown(0x4D));
    m.Show();
    m.Hide();
    m.SaveSpeed();
    m.RestoreSpeed();
    m.SetPosition(1, 2);
    m.SetLimits(1, 2, 3, 4);
    m.SetMickeyRatio(5, 5, 5);
    m.SetEventHandler(0x18, pc::FarPtr{0x10, 0x1000});
    EXPECT_TRUE(fake_input::S().calls.empty());
}

// 0x4B asks for the left button, and the other selectors tried here, even 0x00 and 0x4C, ask for
// the right one. The button's bit is tested, not the whole word, so 3 still counts as left down.
TEST_F(KeyboardMouseTest, ButtonDownSelectorChoosesTheButton) {
    struct Case {
        uint16_t buttons;
        uint8_t selector;
        bool down;
    } cases[] = {
        {1, 0x4B, true}, {2, 0x4B, false}, {1, 0x4D, false}, {2, 0x4D, true},
        {2, 0x00, true}, {1, 0x4C, false}, {3, 0x4B, true},  {0, 0x4D, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "buttons " << c.buttons << " selector " << int(c.selector));
        fake_input::S().buttons = c.buttons;
        EXPECT_EQ(Mouse.ButtonDown(c.selector), c.down);
    }
}

TEST_F(KeyboardMouseTest, DriverCallsCarryTheirArguments) {
    Mouse.SetLimits(3, 4, 615, 456);
    EXPECT_EQ(fake_input::S().minX, 3);
    EXPECT_EQ(fake_input::S().maxX, 615);
    EXPECT_EQ(fake_input::S().minY, 4);
    EXPECT_EQ(fake_input::S().maxY, 456);
    // Horizontal limits first, then vertical.
    const auto& calls = fake_input::S().calls;
    // Stops the test before size() - 2 could wrap around on a shorter log.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].ax, 0x0007);
    EXPECT_EQ(calls.back().ax, 0x0008);

    Mouse.SetPosition(173, 356);
    EXPECT_EQ(fake_input::S().x, 173);
    EXPECT_EQ(fake_input::S().y, 356);

    // Three different values reveal a swap: the first goes to cx, the second to dx and the third,
    // the threshold, to bx.
    Mouse.SetMickeyRatio(5, 9, 7);
    EXPECT_EQ(calls.back().ax, 0x000F);
    EXPECT_EQ(calls.back().cx, 5);
    EXPECT_EQ(calls.back().dx, 9);
    EXPECT_EQ(calls.back().bx, 7);

    Mouse.SetEventHandler(0x18, pc::FarPtr{0x20, 0x1234});
    EXPECT_EQ(fake_input::S().mask, 0x18);
    EXPECT_EQ(fake_input::S().handler, (pc::FarPtr{0x20, 0x1234}));
}

TEST_F(KeyboardMouseTest, RestoreSpeedGivesBackTheSavedSensitivity) {
    fake_input::S().sensitivity[0] = 30;
    fake_input::S().sensitivity[1] = 40;
    fake_input::S().sensitivity[2] = 60;
    Mouse.SaveSpeed();
    EXPECT_EQ(Mouse.hSpeed, 30);
    EXPECT_EQ(Mouse.vSpeed, 40);
    EXPECT_EQ(Mouse.threshold, 60);
    // Overwriting the driver's values means the restore has to send the saved ones, since leaving
    // the driver alone would fail.
    fake_input::S().sensitivity[0] = fake_input::S().sensitivity[1] =
        fake_input::S().sensitivity[2] = 1;
    Mouse.RestoreSpeed();
    EXPECT_EQ(fake_input::S().sensitivity[0], 30);
    EXPECT_EQ(fake_input::S().sensitivity[1], 40);
    EXPECT_EQ(fake_input::S().sensitivity[2], 60);
    EXPECT_EQ(fake_input::CallsOf(0x000F), 0);  // not through the mickey ratio
}

}  // namespace
