/*
 * Exercises the switching between the upper and lower half of a menu taller than the display, and
 * the pointer limits, pointer shape and input hooks that go with it. The tests set globals such as
 * SettingsBlock.ArrowMouse and LowerHalfShown, call the routine, then check both the program's own
 * records and what reached the fake mouse driver. The hooks turn Shift and the right button into
 * LowerHalfWanted, and SyncMenuHalf brings LowerHalfShown into line with it. Limits depend on both
 * the half and the pointer shape, so a change of either has to apply them again.
 */
#include "widgets/halves.h"

#include <gtest/gtest.h>

#include "core/startup.h"
#include "graphics/draw.h"
#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "tests/support/screen_fixture.h"

namespace {

using fake_input::Buttons;
using fake_input::Flags;
using fake_input::Idle;

// RunTimeline needs a present mouse: without one ButtonDown makes no driver call, so no poll would
// advance the timeline and the loop would not end.
class HalvesTest : public screen_fixture::ScreenTest {
  protected:
    // Lets the fake timeline run by polling the mouse until it is used up.
    void RunTimeline() {
        while (fake_input::S().applied < fake_input::S().timeline.size()) Mouse.ButtonDown(0x4B);
    }
};

// The lower half's limits are not simply the upper ones plus the 280 lines of the display shift:
// with the arrow 456 becomes 735 (279 more), without it 449 becomes 727 (278 more).
TEST_F(HalvesTest, LimitsFollowArrowMouseAndTheShownHalf) {
    struct Case {
        uint8_t arrow, lower;
        PointerLimitsRecord limits;
    } cases[] = {
        {1, 0, {3, 4, 615, 456}},
        {1, 1, {3, 283, 615, 735}},
        {0, 0, {14, 15, 607, 449}},
        {0, 1, {14, 294, 607, 727}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "arrow " << int(c.arrow) << " lower " << int(c.lower));
        SettingsBlock.ArrowMouse = c.arrow;
        LowerHalfShown = c.lower;
        ApplyPointerLimits();
        EXPECT_EQ(PointerLimits.minX, c.limits.minX);
        EXPECT_EQ(PointerLimits.minY, c.limits.minY);
        EXPECT_EQ(PointerLimits.maxX, c.limits.maxX);
        EXPECT_EQ(PointerLimits.maxY, c.limits.maxY);
        // The limits live in two places, the program's record and the driver, and both must agree
        // after each change.
        EXPECT_EQ(fake_input::S().minX, c.limits.minX);
        EXPECT_EQ(fake_input::S().minY, c.limits.minY);
        EXPECT_EQ(fake_input::S().maxX, c.limits.maxX);
        EXPECT_EQ(fake_input::S().maxY, c.limits.maxY);
    }
}

// Limits are inclusive: x 615 and y 4 pass unchanged, while 800 comes back as 615 or 456 and 0 as
// 3 or 4.
TEST_F(HalvesTest, PositionsAreClampedToTheStoredLimits) {
    SetPointerLimits(3, 4, 615, 456);
    struct Case {
        int x, y;
        uint16_t wantX, wantY;
    } cases[] = {
        {800, 800, 615, 456},
        {0, 0, 3, 4},
        {300, 200, 300, 200},
        {615, 4, 615, 4},
    };
    for (const Case& c : cases) {
        // A driver may report what it likes; the program's position obeys its own limits.
        fake_input::S().x = c.x;
        fake_input::S().y = c.y;
        uint16_t x = 0, y = 0;
        Mouse.GetPosition(x, y);
        EXPECT_EQ(x, c.wantX) << c.x;
        EXPECT_EQ(y, c.wantY) << c.y;
    }
}

TEST_F(HalvesTest, WithoutAMouseLimitsAreStillRecordedAndPositionsKept) {
    Fresh(false);
    SetPointerLimits(14, 15, 607, 449);
    EXPECT_EQ(PointerLimits.maxY, 449);
    uint16_t x = 1, y = 2;
    // The position 1, 2 lies below the minimum of 14, 15 and still comes back unchanged, because
    // clamping is skipped when no mouse is present.
    ClampedPosition(x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
}

TEST_F(HalvesTest, ToggleKeepsThePointerOnTheSameDisplayLine) {
    SettingsBlock.ArrowMouse = 0;
    ApplyPointerLimits();
    Mouse.SetPosition(200, 300);

    ToggleMenuHalf(false);
    EXPECT_EQ(LowerHalfShown, 1);
    EXPECT_EQ(DisplayStartY, 280);
    EXPECT_EQ(fake_input::S().x, 200);
    // The display start moves by 280 lines, so the pointer does too: 300 + 280 = 580. That is
    // beyond the upper half's maximum of 449, so limits and position have to change together.
    EXPECT_EQ(fake_input::S().y, 580);
    EXPECT_EQ(PointerLimits.minY, 294);
    EXPECT_EQ(fake_input::S().maxY, 727);

    ToggleMenuHalf(false);
    EXPECT_EQ(LowerHalfShown, 0);
    EXPECT_EQ(DisplayStartY, 0);
    EXPECT_EQ(fake_input::S().y, 300);
    EXPECT_EQ(PointerLimits.maxY, 449);
}

TEST_F(HalvesTest, ToggleAtTheBottomLandsOnTheNewMaximum) {
    SettingsBlock.ArrowMouse = 1;
    ApplyPointerLimits();
    Mouse.SetPosition(100, 456);
    ToggleMenuHalf(false);
    EXPECT_EQ(fake_input::S().y, 735);  // 456 + 280 = 736 is beyond the lower half's limit
    ToggleMenuHalf(false);
    // The line lost to clamping is not regained: 735 - 280 = 455, one less than the starting 456.
    EXPECT_EQ(fake_input::S().y, 455);
}

TEST_F(HalvesTest, SyncMenuHalfOnlyWhenAllowedAndDifferent) {
    LowerHalfWanted = 1;
    // The first argument is the permission to switch. Without it the wanted half stays pending and
    // the display is left alone.
    SyncMenuHalf(false, false);
    EXPECT_EQ(LowerHalfShown, 0);
    SyncMenuHalf(true, false);
    EXPECT_EQ(LowerHalfShown, 1);
    // A toggle made without comparing the two halves would go back to the upper one here.
    SyncMenuHalf(true, false);  // already in step
    EXPECT_EQ(LowerHalfShown, 1);
    EXPECT_EQ(DisplayStartY, 280);
}

// LowerHalfWanted is the OR of the two held flags, so releasing one source must not drop the half
// while the other is down. The rows build on each other: each moment starts from the Shift and
// button state the previous one left.
TEST_F(HalvesTest, ShiftAndRightButtonTogetherHoldTheLowerHalf) {
    InstallInputHooks();
    EXPECT_EQ(LowerHalfWanted, 0);
    struct Moment {
        fake_input::Step step;
        uint8_t shift, right, wanted;
    } moments[] = {
        {Flags(0x02), 1, 0, 1},                          // left Shift down
        {Buttons(2), 1, 1, 1},                           // right button down too
        {Flags(0x00), 0, 1, 1},                          // Shift up: the button still holds it
        {Flags(0x01), 1, 1, 1},                          // right Shift down
        {Buttons(0), 1, 0, 1},  {Flags(0x40), 0, 0, 0},  // Caps Lock alone is no Shift
        {Buttons(1), 0, 0, 0},                           // the left button does not count
    };
    for (const Moment& m : moments) {
        fake_input::Play({m.step, Idle()});
        RunTimeline();
        EXPECT_EQ(ShiftHeld, m.shift);
        EXPECT_EQ(RightButtonHeld, m.right);
        EXPECT_EQ(LowerHalfWanted, m.wanted);
    }
}

pc::Registers g_chainedWith;
int g_chained = 0;
// Stands for the BIOS keyboard routine: it is the one that updates the flags.
void FakeBiosKeyboard(pc::Registers& r) {
    ++g_chained;
    // The copy is taken before ax is overwritten, so it shows what the hook handed on.
    g_chainedWith = r;
    pc::SetMemB(pc::kBiosDataSeg, pc::kKbdFlagsOfs, 0x02);
    // A spoiled ax shows whether the hook restores the registers after chaining.
    r.ax = 0xDEAD;
}

TEST_F(HalvesTest, KeyboardHookChainsFirstThenReadsTheFlags) {
    g_chained = 0;
    // The hook chains through SavedKeyboardVector, and RemoveInputHooks writes it back, so it has
    // to hold the old routine before the interrupt is raised.
    SavedKeyboardVector = pc::RegisterFarProc(&FakeBiosKeyboard, 0xF200);
    pc::SetIntVector(0x09, SavedKeyboardVector);
    InstallInputHooks();
    EXPECT_NE(pc::GetIntVector(0x09), SavedKeyboardVector);

    pc::Registers r;
    r.ax = 0x1234;
    pc::Intr(0x09, r);
    EXPECT_EQ(g_chained, 1);
    EXPECT_EQ(g_chainedWith.ax, 0x1234);
    EXPECT_EQ(r.ax, 0x1234);  // the interrupted code gets its registers back
    // The flag byte becomes 0x02 only inside the chained routine, so a hook that read it before
    // chaining would still see no Shift.
    EXPECT_EQ(ShiftHeld, 1);
    EXPECT_EQ(LowerHalfWanted, 1);

    RemoveInputHooks();
    EXPECT_EQ(pc::GetIntVector(0x09), SavedKeyboardVector);
    EXPECT_EQ(fake_input::S().mask, 0);
}

TEST_F(HalvesTest, InstallTakesTheStateOfTheMoment) {
    pc::SetMemB(pc::kBiosDataSeg, pc::kKbdFlagsOfs, 0x01);
    InstallInputHooks();
    EXPECT_EQ(ShiftHeld, 1);
    EXPECT_EQ(LowerHalfWanted, 1);
    // 0x18 is 0x08 for a right button press plus 0x10 for its release. Left button changes
    // therefore never call the handler.
    EXPECT_EQ(fake_input::S().mask, 0x18);

    pc::SetMemB(pc::kBiosDataSeg, pc::kKbdFlagsOfs, 0x00);
    // Writing the field directly raises no driver event, so RightButtonHeld can only become 1 if
    // the install itself asks for the buttons.
    fake_input::S().buttons = 2;
    InstallInputHooks();
    EXPECT_EQ(ShiftHeld, 0);
    EXPECT_EQ(RightButtonHeld, 1);
    EXPECT_EQ(LowerHalfWanted, 1);
}

// Image, hot spot and transparent colour belong together and must change as a set. The arrow's hot
// spot 3, 4 is also the smallest position its limits allow in the upper half.
TEST_F(HalvesTest, PointerShapeFollowsArrowMouse) {
    struct Case {
        uint8_t arrow;
        int block;
        uint16_t hotX, hotY;
        uint8_t transparent;
    } cases[] = {{1, 2, 3, 4, 0}, {0, 1, 14, 13, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.arrow));
        SettingsBlock.ArrowMouse = c.arrow;
        SelectPointerShape();
        EXPECT_EQ(Mouse.image, ResourceBlocks[c.block]);
        EXPECT_EQ(Mouse.hotX, c.hotX);
        EXPECT_EQ(Mouse.hotY, c.hotY);
        EXPECT_EQ(Mouse.transparent, c.transparent);
        EXPECT_EQ(Mouse.buffer, (pc::FarPtr{0xF000, 0xA000}));
        // The cursor definition has to be the last driver call made. Function 0009h takes the hot
        // spot in bx and cx and the mask's address in es:dx.
        const fake_input::MouseCall& call = fake_input::S().calls.back();
        EXPECT_EQ(call.ax, 0x0009);
        EXPECT_EQ(call.bx, c.hotX);
        EXPECT_EQ(call.cx, c.hotY);
        EXPECT_EQ(call.es, pc::kProgramDataSeg);
        EXPECT_EQ(call.dx, pc::kPointerMaskOfs);
    }
}

TEST_F(HalvesTest, AltAOnTheMainScreenSwitchesShapeAndLimitsTogether) {
    SettingsBlock.ArrowMouse = 0;
    LowerHalfShown = 1;
    SetUpPointer();
    EXPECT_EQ(PointerLimits.minY, 294);
    // DispatchKey takes the kind of key from this global, so 0x1E counts as Alt-A only while it is
    // 1. It stays set for the second press below.
    ExtendedKey = 1;
    DispatchKey(0x1E);
    EXPECT_EQ(SettingsBlock.ArrowMouse, 1);
    EXPECT_EQ(Mouse.image, ResourceBlocks[2]);
    EXPECT_EQ(Mouse.hotX, 3);
    EXPECT_EQ(Mouse.transparent, 0);
    EXPECT_EQ(PointerLimits.minX, 3);
    EXPECT_EQ(PointerLimits.minY, 283);
    EXPECT_EQ(PointerLimits.maxY, 735);
    // A position beyond the old limits is now reachable, and clamped to the new ones.
    fake_input::S().x = 2;
    fake_input::S().y = 740;
    uint16_t x = 0, y = 0;
    Mouse.GetPosition(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 735);
    DispatchKey(0x1E);
    EXPECT_EQ(SettingsBlock.ArrowMouse, 0);
    EXPECT_EQ(Mouse.image, ResourceBlocks[1]);
    // The lower half is still shown, so going back gives its maximum of 727, not the upper half's
    // 449.
    EXPECT_EQ(PointerLimits.maxY, 727);
    ExtendedKey = 0;
}

}  // namespace
