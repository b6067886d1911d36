// The timer: the tick count at 0040:006C, int 08h and its chain, int 1Ah,
// and the speaker through PIT channel 2 and port 61h.
#include "platform/devices/timer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "tests/platform/fake_host.h"

namespace {

uint32_t Ticks() {
    return pc::MemL(0x40, pc::kTimerTicksOfs);
}

pc::Registers TimeOfDay() {
    pc::Registers r;
    r.ax = 0x0000;
    pc::Intr(0x1A, r);
    return r;
}

TEST(TimerDevice, TicksContinueFromTheTimeSet) {
    pc::BootTestMachine();
    pc::SetTicksSinceMidnight(1000);
    uint32_t start = Ticks();
    EXPECT_GE(start, 1000u);
    EXPECT_LE(start, 1001u);
    // One second of the host clock is 18.2065 ticks.
    pc::SkipTimerClock(1000);
    uint32_t later = Ticks();
    EXPECT_GE(later, 1018u);
    EXPECT_LE(later, 1020u);
    pc::Registers r = TimeOfDay();
    EXPECT_EQ(static_cast<uint32_t>(r.cx) << 16 | r.dx, Ticks());
    EXPECT_EQ(r.al(), 0);
}

TEST(TimerDevice, CountFollowsTheLocalTimeOfDayAtBoot) {
    pc::BootTestMachine();
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    double expected = seconds * pc::kTicksPerDay / 86400.0;
    EXPECT_NEAR(static_cast<double>(Ticks()), expected, 40.0);
}

TEST(TimerDevice, MidnightWrapsTheCountAndSetsTheFlagOnce) {
    pc::BootTestMachine();
    pc::SetTicksSinceMidnight(pc::kTicksPerDay - 1);
    pc::SkipTimerClock(120);  // two ticks
    pc::Registers r = TimeOfDay();
    uint32_t count = static_cast<uint32_t>(r.cx) << 16 | r.dx;
    EXPECT_LE(count, 2u);
    EXPECT_EQ(r.al(), 1);
    EXPECT_EQ(TimeOfDay().al(), 0) << "reading the time clears the midnight flag";
}

// A program's int 08h hook that chains first and then reads the count.
pc::FarPtr g_saved_int8;
std::vector<uint32_t> g_seen;
void ChainingTick(pc::Registers& r) {
    pc::Registers chained = r;
    pc::CallFar(g_saved_int8, chained);
    g_seen.push_back(Ticks());
    pc::Registers t;
    t.ax = 0;
    pc::Intr(0x1A, t);  // the handler may ask for the time as well
}

TEST(TimerDevice, ChainedHookSeesEveryTickOnceAfterTheBiosCounted) {
    pc::BootTestMachine();
    pc::SetTicksSinceMidnight(500);
    g_saved_int8 = pc::GetIntVector(0x08);
    g_seen.clear();
    pc::SetIntVector(0x08, pc::RegisterFarProc(&ChainingTick));
    pc::SkipTimerClock(550);  // ten ticks
    pc::MachinePoll(true);
    uint32_t now = Ticks();
    ASSERT_GE(g_seen.size(), 10u);
    for (std::size_t i = 0; i < g_seen.size(); ++i) EXPECT_EQ(g_seen[i], 501 + i);
    EXPECT_EQ(now, 500 + g_seen.size());
    pc::SetIntVector(0x08, g_saved_int8);
}

TEST(TimerDevice, LongPauseSkipsAheadInsteadOfRunningEveryTick) {
    pc::BootTestMachine();
    pc::SetTicksSinceMidnight(0);
    g_saved_int8 = pc::GetIntVector(0x08);
    g_seen.clear();
    pc::SetIntVector(0x08, pc::RegisterFarProc(&ChainingTick));
    pc::SkipTimerClock(3600 * 1000);  // an hour: 65,543 ticks
    uint32_t now = Ticks();
    EXPECT_LE(g_seen.size(), pc::kMaxTicksPerCatchUp);
    EXPECT_GE(now, 65543u);
    EXPECT_LE(now, 65545u);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back(), now) << "the interrupts that ran are the last ticks";
    pc::SetIntVector(0x08, g_saved_int8);
}

TEST(TimerDevice, NoTickRunsWhileInterruptsAreDisabled) {
    pc::BootTestMachine();
    pc::SetTicksSinceMidnight(100);
    pc::DisableInterrupts();
    pc::SkipTimerClock(1000);
    EXPECT_LE(Ticks(), 101u);
    pc::EnableInterrupts();
    EXPECT_GE(Ticks(), 118u);
}

TEST(TimerDevice, SpeakerSoundsChannelTwoWhileThePortOpensIt) {
    devices_test::HostRecord host;
    devices_test::BootWithRecordingHost(host);
    pc::ClearSpeakerLog();
    // The tone of an error box: B6h, divisor 1500, then bits 0 and 1 of port 61h.
    pc::PortOut(0x43, 0xB6);
    pc::PortOut(0x42, 1500 & 0xFF);
    EXPECT_TRUE(pc::SpeakerLog().empty()) << "half a divisor plays nothing";
    pc::PortOut(0x42, 1500 >> 8);
    EXPECT_TRUE(pc::SpeakerLog().empty()) << "the gate is still closed";
    pc::PortOut(0x61, static_cast<uint8_t>(pc::PortIn(0x61) | 0x03));
    pc::PortOut(0x61, static_cast<uint8_t>(pc::PortIn(0x61) | 0x03));  // no change: no entry
    pc::PortOut(0x61, static_cast<uint8_t>(pc::PortIn(0x61) & ~0x03));
    std::vector<pc::SpeakerEvent> log = pc::SpeakerLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NEAR(log[0].hz, 795.45, 0.01);
    EXPECT_EQ(log[1].hz, 0.0);
    EXPECT_LE(log[0].ms, log[1].ms);
    ASSERT_EQ(host.speaker.size(), 2u);
    EXPECT_NEAR(host.speaker[0], 795.45, 0.01);
    EXPECT_EQ(host.speaker[1], 0.0);
}

TEST(TimerDevice, SpeakerFollowsANewDivisorAndNeedsBothGateBits) {
    pc::BootTestMachine();
    pc::ClearSpeakerLog();
    pc::PortOut(0x43, 0xB6);
    pc::PortOut(0x42, 0x04);
    pc::PortOut(0x42, 0x00);  // divisor 4, with the pair of writes to port 42h
    pc::PortOut(0x61, 0x01);  // the gate alone: the speaker does not move
    EXPECT_TRUE(pc::SpeakerLog().empty());
    pc::PortOut(0x61, 0x03);
    pc::PortOut(0x42, 0xE8);
    pc::PortOut(0x42, 0x03);  // divisor 1000 while sounding
    std::vector<pc::SpeakerEvent> log = pc::SpeakerLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NEAR(log[0].hz, 1193182.0 / 4, 0.01);
    EXPECT_NEAR(log[1].hz, 1193.182, 0.001);
    pc::PortOut(0x43, 0xB6);  // a new control word stops the counter
    ASSERT_EQ(pc::SpeakerLog().size(), 3u);
    EXPECT_EQ(pc::SpeakerLog()[2].hz, 0.0);
}

}  // namespace
