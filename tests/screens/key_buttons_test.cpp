#include "widgets/key_buttons.h"

#include <gtest/gtest.h>

#include "graphics/panels.h"
#include "graphics/zones.h"
#include "platform/devices/machine.h"
#include "tests/support/fake_input.h"
#include "tests/support/screen_fixture.h"

namespace {

using screen_fixture::Pixel;

class KeyButtonsTest : public screen_fixture::ScreenTest {
  protected:
    // A button with a label on its face, as the screens draw them.
    void LabelledButton(const Rect& area, uint8_t key) {
        DrawButton(area, 0, 8, 7, 15, true, true, false);
        ScreenFont.DrawText(static_cast<uint8_t>(area.X1 / 8 + 3),
                            static_cast<uint8_t>(area.Y1 / 19 + 2), 7, 8, 4, "@Label");
        ZoneList.AddZone(area, 0, key, 0);
    }
};

TEST_F(KeyButtonsTest, KeyButtonDrawsItsPictureAndAddsItsZone) {
    struct Case {
        uint8_t key;
        int block;
        int pictureDx;
        uint8_t extended;
    } cases[] = {{27, 18, 7, 0}, {13, 17, 4, 0}, {82, 17, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        screen_fixture::ScribblePlanes(0, 300);
        ZoneList.ClearZones(100);
        const int x = 200, y = 100;
        KeyButton(x, y, c.key, 100);
        const ClickZone* zone = ZoneTable[100];
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->key, c.key);
        EXPECT_EQ(zone->extended, c.extended);
        EXPECT_EQ(zone->area.X1, x);
        EXPECT_EQ(zone->area.Y1, y);
        EXPECT_EQ(zone->area.X2, x + 160);
        EXPECT_EQ(zone->area.Y2, y + 62);
        // Outline, light bevel, shadow bevel, face.
        EXPECT_EQ(Pixel(x, y), 0);
        EXPECT_EQ(Pixel(x + 160, y + 62), 0);
        EXPECT_EQ(Pixel(x + 1, y + 30), 15);
        EXPECT_EQ(Pixel(x + 159, y + 30), 8);
        EXPECT_EQ(Pixel(x + 80, y + 40), 7);
        // The picture from (x + dx, y + 3); its first row lies on the top bevel,
        // so look at its second: four transparent columns (face), then its colour.
        const int px = x + c.pictureDx, py = y + 4;
        for (int col = 0; col < screen_fixture::kImageWidth; ++col) {
            EXPECT_EQ(Pixel(px + col, py),
                      col < screen_fixture::kImageClear ? 7 : screen_fixture::ImageColour(c.block))
                << col;
        }
    }
}

TEST_F(KeyButtonsTest, KeyButtonTakesTheFirstFreeSlotOfItsGroup) {
    KeyButton(10, 10, 27, 200);
    KeyButton(200, 10, 13, 200);
    ASSERT_NE(ZoneTable[201], nullptr);
    EXPECT_EQ(ZoneTable[200]->key, 27);
    EXPECT_EQ(ZoneTable[201]->key, 13);
}

TEST_F(KeyButtonsTest, FlashShowsTheButtonPressedAndBringsItBack) {
    const Rect area{100, 100, 260, 162};
    LabelledButton(area, 13);
    const auto raised = screen_fixture::Planes();
    ZoneList.Found = 0;

    // The pressed look differs, and raising it again gives the first picture back.
    DrawButton(area, 0, 8, 7, 15, false, false, true);
    EXPECT_NE(screen_fixture::Planes(), raised);
    DrawButton(area, 0, 8, 7, 15, true, false, true);
    ASSERT_EQ(screen_fixture::Planes(), raised);

    uint64_t t0 = pc::HostMillis();
    FlashButton(13);
    EXPECT_GE(pc::HostMillis() - t0, 45u);
    EXPECT_EQ(screen_fixture::Planes(), raised);
}

TEST_F(KeyButtonsTest, FlashDoesNothingWithoutAnAreaOrAKey) {
    ZoneList.AddKeyZone(1, 0x40, 0);  // F6: keyboard only
    KeyButton(100, 100, 13, 0);
    const auto before = screen_fixture::Planes();
    ZoneList.Found = 0;
    uint64_t t0 = pc::HostMillis();
    FlashButton(0x40);
    ZoneList.Found = 1;
    FlashButton(0);
    EXPECT_LT(pc::HostMillis() - t0, 45u);
    EXPECT_EQ(screen_fixture::Planes(), before);
}

TEST_F(KeyButtonsTest, ToggleButtonLookAlternatesAndFlips) {
    const Rect area{100, 100, 260, 162};
    LabelledButton(area, 13);
    const auto raised = screen_fixture::Planes();
    uint8_t pressed = 0;
    ToggleButtonLook(area, pressed);
    EXPECT_EQ(pressed, 1);
    EXPECT_NE(screen_fixture::Planes(), raised);
    // Pressed: a face-coloured border with a 2-pixel shadow along top and left.
    EXPECT_EQ(Pixel(101, 130), 8);
    EXPECT_EQ(Pixel(103, 130), 7);
    EXPECT_EQ(Pixel(259, 130), 7);
    ToggleButtonLook(area, pressed);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(screen_fixture::Planes(), raised);
}

TEST_F(KeyButtonsTest, DelayWaitsTheGivenTime) {
    uint64_t t0 = pc::HostMillis();
    DelayMs(0);
    EXPECT_LT(pc::HostMillis() - t0, 5u);
    t0 = pc::HostMillis();
    DelayMs(30);
    EXPECT_GE(pc::HostMillis() - t0, 30u);
}

TEST_F(KeyButtonsTest, CalibrationDoesNotWaitForATimerTick) {
    // The tick count stands still here (no poll runs the timer); calibration
    // must come back anyway with a usable count.
    DelayPasses = 0;
    CalibrateDelay();
    EXPECT_GT(DelayPasses, 0);
}

}  // namespace
