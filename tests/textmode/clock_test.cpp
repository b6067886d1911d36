#include "textmode/clock.h"

#include <gtest/gtest.h>

#include "platform/devices/cpu.h"
#include "platform/devices/machine.h"
#include "platform/devices/timer.h"
#include "tests/textmode/text_cells.h"
#include "textmode/video.h"

namespace {

using textcells::At;
using textcells::Chars;

TEST(ClockTime, TicksToHoursAndMinutes) {
    struct Case {
        uint32_t ticks;
        int hours, minutes;
    } cases[] = {
        {0, 0, 0},     {1092, 0, 0},     {1093, 0, 1},    {65536, 0, 59},    {65543, 0, 59},
        {65544, 1, 0}, {786520, 11, 59}, {786521, 12, 0}, {1573039, 23, 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ticks " << c.ticks);
        uint8_t h = 99, m = 99;
        TicksToTime(c.ticks, h, m);
        EXPECT_EQ(h, c.hours);
        EXPECT_EQ(m, c.minutes);
    }
}

// Stand-ins for the BIOS: a previous timer routine that counts its calls,
// and a time of day that the test chooses.
int g_previous_calls = 0;
uint32_t g_time_of_day = 0;
void PreviousTimer(pc::Registers& r) {
    ++g_previous_calls;
    r.ax = 0xDEAD;  // the chain may change registers; the hook must restore them
}
void FakeTimeOfDay(pc::Registers& r) {
    if (r.ah() == 0) {
        r.cx = static_cast<uint16_t>(g_time_of_day >> 16);
        r.dx = static_cast<uint16_t>(g_time_of_day);
        r.set_al(0);
    }
}

struct ClockFixture : testing::Test {
    pc::FarPtr previous;
    void SetUp() override {
        pc::BootTestMachine();
        VideoSegment = 0xB800;
        ScreenColumns = 80;
        textcells::Fill('.', 0x07);
        previous = pc::RegisterFarProc(&PreviousTimer);
        pc::SetIntVector(0x08, previous);
        pc::SetIntVector(0x1A, pc::RegisterFarProc(&FakeTimeOfDay));
        g_previous_calls = 0;
        g_time_of_day = 0;
    }
    void TearDown() override { StopClock(); }
    // One timer interrupt; returns AX as the interrupted code gets it back.
    static uint16_t Tick() {
        pc::Registers r;
        r.ax = 0x1234;
        pc::Intr(0x08, r);
        return r.ax;
    }
};

TEST_F(ClockFixture, FirstTickWritesTheTimeAtOnce) {
    struct Case {
        uint32_t ticks;
        const char* shown;
    } cases[] = {{0, " 00:00 "}, {65536, " 00:59 "}, {1573039, " 23:59 "}, {786521, " 12:00 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ticks " << c.ticks);
        textcells::Fill('.', 0x07);
        g_time_of_day = c.ticks;
        StartClock(69, 1, 0x7F);
        EXPECT_EQ(Chars(69, 1, 7), ".......");  // nothing before the first tick
        Tick();
        EXPECT_EQ(Chars(69, 1, 7), c.shown);
        StopClock();
    }
}

TEST_F(ClockFixture, ColonBlinksDigitsDoNot) {
    g_time_of_day = 65536;
    StartClock(69, 1, 0x7F);
    Tick();
    for (int col = 69; col <= 75; ++col) {
        EXPECT_EQ(At(col, 1).attr, col == 72 ? 0xFF : 0x7F) << "column " << col;
    }
    EXPECT_EQ(At(68, 1).attr, 0x07);
    EXPECT_EQ(At(76, 1).attr, 0x07);
}

TEST_F(ClockFixture, ChainsEveryTickAndRefreshesEvery1092) {
    g_time_of_day = 0;
    StartClock(69, 1, 0x7F);
    EXPECT_EQ(Tick(), 0x1234);  // registers restored after the chain
    EXPECT_EQ(g_previous_calls, 1);
    EXPECT_EQ(Chars(70, 1, 5), "00:00");
    g_time_of_day = 786521;
    for (int i = 0; i < 1091; ++i) Tick();
    EXPECT_EQ(Chars(70, 1, 5), "00:00");  // not yet a minute
    Tick();
    EXPECT_EQ(Chars(70, 1, 5), "12:00");
    EXPECT_EQ(g_previous_calls, 1093);
}

TEST_F(ClockFixture, StopPutsThePreviousVectorBack) {
    StartClock(69, 1, 0x7F);
    EXPECT_NE(pc::GetIntVector(0x08), previous);
    StopClock();
    EXPECT_EQ(pc::GetIntVector(0x08), previous);
    Tick();
    EXPECT_EQ(Chars(69, 1, 7), ".......");  // nothing more is written
    EXPECT_EQ(g_previous_calls, 1);
}

TEST_F(ClockFixture, StartTwiceOrStopTwiceKeepsTheChainSound) {
    StartClock(69, 1, 0x7F);
    StartClock(10, 2, 0x1F);  // moves the clock; must not chain into itself
    Tick();
    EXPECT_EQ(g_previous_calls, 1);
    EXPECT_EQ(Chars(10, 2, 7), " 00:00 ");
    EXPECT_EQ(At(13, 2).attr, 0x9F);
    StopClock();
    StopClock();
    EXPECT_EQ(pc::GetIntVector(0x08), previous);
}

TEST_F(ClockFixture, VectorServicesReachTheTable) {
    pc::FarPtr v{0x1234, 0x5678};
    SetVector(0x60, v);
    EXPECT_EQ(pc::GetIntVector(0x60), v);
    pc::FarPtr got;
    GetVector(0x60, got);
    EXPECT_EQ(got, v);
}

}  // namespace

namespace {

// With the machine's own timer: the BIOS routine counts first (the hook
// chains before it reads the time), so the count is set a few ticks below
// the value to be shown and stays within the same minute.
TEST(ClockOnTheTimer, ShowsTheTimeOfDayAtTheFirstTick) {
    struct Case {
        uint32_t ticks;
        const char* shown;
    } cases[] = {{0, " 00:00 "}, {65536 - 3, " 00:59 "}, {1573039 - 6, " 23:59 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ticks " << c.ticks);
        pc::BootTestMachine();
        VideoSegment = 0xB800;
        ScreenColumns = 80;
        textcells::Fill('.', 0x07);
        pc::FarPtr bios = pc::GetIntVector(0x08);
        pc::SetTicksSinceMidnight(c.ticks);
        StartClock(69, 1, 0x7F);
        uint64_t until = pc::HostMillis() + 1000;
        while (At(70, 1).ch == '.' && pc::HostMillis() < until) pc::MachinePoll(false);
        EXPECT_EQ(Chars(69, 1, 7), c.shown);
        StopClock();
        EXPECT_EQ(pc::GetIntVector(0x08), bios);
    }
}

}  // namespace
