// When the monitor's picture is shown: the picture budget's rate and bursts,
// and a blanked screen held back until it has stood blank for a frame.
#include "platform/host/monitor_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/devices/cpu.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"

namespace {

TEST(PictureBudget, TwoAtOnceAfterAPauseThenOneAFrame) {
    pc::PictureBudget b;
    EXPECT_TRUE(b.Allows(1000));
    b.Spend(1000);
    EXPECT_TRUE(b.Allows(1000));  // a picture drawn in two steps shows both
    b.Spend(1000);
    EXPECT_FALSE(b.Allows(1000));
    EXPECT_EQ(b.WaitMs(1000), 17);
    EXPECT_FALSE(b.Allows(1016));
    EXPECT_TRUE(b.Allows(1017));
    EXPECT_EQ(b.WaitMs(1017), 0);
    b.Spend(1017);
    EXPECT_FALSE(b.Allows(1017));
    // After a pause of two frames the burst is there again, and no more.
    b.Spend(1034);
    EXPECT_TRUE(b.Allows(1100));
    b.Spend(1100);
    EXPECT_TRUE(b.Allows(1100));
    b.Spend(1100);
    EXPECT_FALSE(b.Allows(1100));
}

TEST(PictureBudget, DrawingThatNeverStopsGetsSixtyPicturesASecond) {
    pc::PictureBudget b;
    int shown = 0;
    for (uint64_t ms = 0; ms < 10000; ++ms) {
        if (b.Allows(ms)) {
            b.Spend(ms);
            ++shown;
        }
    }
    EXPECT_GE(shown, 599);
    EXPECT_LE(shown, 602);
}

void SetMode(uint8_t mode) {
    pc::Registers r;
    r.ax = mode;
    pc::Intr(0x10, r);
}

void PlaneEnable(uint8_t planes) {
    (void)pc::PortIn(0x3DA);   // the attribute flip-flop to "index"
    pc::PortOut(0x3C0, 0x32);  // colour plane enable, palette source on
    pc::PortOut(0x3C0, planes);
}

TEST(MonitorView, ABlankedScreenShowsOnlyOnceItHasStoodBlankForAFrame) {
    pc::BootTestMachine();
    SetMode(0x12);
    pc::MonitorView view;
    int w = 0, h = 0;
    ASSERT_TRUE(view.Due(false));
    view.Take(w, h);
    // Blanked while a new screen is drawn: not shown at once.
    const uint64_t before = pc::HostMillis();
    PlaneEnable(0x00);
    const bool due_at_once = view.Due(false);
    const int pending = view.PendingMs(false);
    if (pc::HostMillis() - before < 10) {
        EXPECT_FALSE(due_at_once);
        EXPECT_GT(pending, 0);
    }
    // Drawn and shown again within the frame: that picture goes at once.
    PlaneEnable(0x0F);
    EXPECT_TRUE(view.Due(false));
    view.Take(w, h);
    // Blank for longer than a frame: then it is shown.
    PlaneEnable(0x00);
    EXPECT_GE(view.PendingMs(false), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_TRUE(view.Due(false));
}

}  // namespace
