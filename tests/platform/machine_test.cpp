// The machine's poll: the idle rule by which the script waits for the
// program, and the delivery of device interrupts during delays.
#include "platform/devices/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/host_input.h"
#include "platform/devices/lowmem.h"
#include "platform/script/script.h"

namespace {

namespace fs = std::filesystem;

// Boots a test machine running a script of `down lshift` then `down rshift`;
// each step is visible as a queued key event right after it is taken.
class MachineIdle : public testing::Test {
  protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() / ("dorvek-machine-" + std::to_string(getpid()) + ".txt");
        std::ofstream(path_) << "down lshift\ndown rshift\n";
        pc::BootTestMachine();
        ASSERT_TRUE(pc::StartScript(path_.string()));
    }
    void TearDown() override {
        pc::StopScript();
        std::error_code ec;
        fs::remove(path_, ec);
    }
    // Lets the step's event reach the keyboard.
    static void Deliver() { pc::MachinePoll(false); }

    fs::path path_;
};

// Polls that find nothing, n of them; true when the last one, and no
// earlier one, made the script take a step.
bool StepAtPoll(int n) {
    for (int i = 1; i < n; ++i) {
        pc::MachinePoll(false);
        if (!pc::HostInputIdle()) return false;
    }
    pc::MachinePoll(false);
    return !pc::HostInputIdle();
}

TEST_F(MachineIdle, StepComesAfterEnoughPollsThatFoundNothing) {
    EXPECT_TRUE(StepAtPoll(pc::kQuietPolls));
    Deliver();
    EXPECT_EQ(pc::MemB(0x40, 0x17), 0x02);
    // The delivering poll found something: the count starts again.
    EXPECT_TRUE(StepAtPoll(pc::kQuietPolls));
}

TEST_F(MachineIdle, ScreenChangeBetweenPollsPutsTheStepOff) {
    EXPECT_FALSE(StepAtPoll(pc::kQuietPolls - 1));
    pc::NoteTextMemoryChange();
    EXPECT_FALSE(StepAtPoll(1)) << "the program was still drawing";
    EXPECT_TRUE(StepAtPoll(pc::kQuietPolls - 1));
}

TEST_F(MachineIdle, PollThatFoundInputPutsTheStepOff) {
    EXPECT_FALSE(StepAtPoll(pc::kQuietPolls - 1));
    pc::MachinePoll(true);
    EXPECT_TRUE(StepAtPoll(pc::kQuietPolls));
}

TEST_F(MachineIdle, PendingHostInputCountsAsFound) {
    EXPECT_FALSE(StepAtPoll(pc::kQuietPolls - 1));
    pc::HostKey(0x1E, true, 'a');
    pc::MachinePoll(false);  // delivers the key: found
    EXPECT_TRUE(pc::HostInputIdle());
    EXPECT_TRUE(StepAtPoll(pc::kQuietPolls));
}

TEST_F(MachineIdle, PictureThatNeverStandsStillStillGetsTheNextStep) {
    // A program that redraws between every two polls, as one repeating a
    // held button does, never settles; the step comes after
    // kRestlessWaitMs of quiet polls instead of never.
    const uint64_t start = pc::HostMillis();
    bool stepped = false;
    while (!stepped && pc::HostMillis() - start < 4 * pc::kRestlessWaitMs) {
        pc::NoteTextMemoryChange();
        pc::MachinePoll(false);
        stepped = !pc::HostInputIdle();
        if (!stepped) usleep(1000);
    }
    ASSERT_TRUE(stepped) << "the script waited for ever";
    EXPECT_GE(pc::HostMillis() - start, pc::kRestlessWaitMs);
    Deliver();
    EXPECT_EQ(pc::MemB(0x40, 0x17), 0x02);
    // A program that settles again gets its steps at once, as before.
    EXPECT_TRUE(StepAtPoll(pc::kQuietPolls));
}

TEST(MachinePoll, DelaysKeepDeliveringInterrupts) {
    pc::BootTestMachine();
    pc::HostKey(0x2A, true);
    pc::HostMouseButton(1, true);
    uint64_t start = pc::HostMillis();
    pc::HostSleepMs(5);
    EXPECT_GE(pc::HostMillis() - start, 5u);
    EXPECT_EQ(pc::MemB(0x40, 0x17), 0x02);
    EXPECT_TRUE(pc::HostInputIdle());
    EXPECT_FALSE(pc::InMachinePoll());
}

// A host that counts how often the machine gives the CPU back.
class NapCountingHost : public pc::Host {
  public:
    explicit NapCountingHost(int* naps) : naps_(naps) {}
    void WaitEvents(uint32_t) override { ++*naps_; }

  private:
    int* naps_;
};

// A host that keeps the length of every nap the machine asks for. It
// sleeps a millisecond whatever is asked, so the clock moves on without
// the test sleeping the long naps it checks.
class NapRecordingHost : public pc::Host {
  public:
    explicit NapRecordingHost(std::vector<uint32_t>* naps) : naps_(naps) {}
    void WaitEvents(uint32_t timeout_ms) override {
        naps_->push_back(timeout_ms);
        usleep(1000);
    }

  private:
    std::vector<uint32_t>* naps_;
};

// A menu left alone naps longer between its polls, yet a key pressed then
// reaches the program at the next check without a nap, and the polls after
// it are quick again.
TEST(MachinePoll, LongIdleNapsLongerButAKeyStillComesWithinAFrame) {
    pc::BootTestMachine();
    std::vector<uint32_t> naps;
    pc::UseHost(std::make_unique<NapRecordingHost>(&naps));
    auto napsOfPolls = [&](int polls) {
        naps.clear();
        for (int i = 0; i < polls; ++i) pc::MachinePoll(false);
        return naps;
    };
    pc::MachinePoll(true);  // news: the menu was just busy
    for (uint32_t ms : napsOfPolls(20)) EXPECT_EQ(ms, 1u) << "a menu just busy naps a millisecond";
    EXPECT_GE(naps.size(), 15u);

    const uint64_t until = pc::HostMillis() + 300;
    while (pc::HostMillis() < until) pc::MachinePoll(false);
    const std::vector<uint32_t> drowsy = napsOfPolls(20);
    ASSERT_GE(drowsy.size(), 15u);
    for (uint32_t ms : drowsy)
        EXPECT_GE(ms, 17u) << "after a quarter of a second alone the naps grow";

    naps.clear();
    pc::HostKey(0x1E, true, 'a');
    pc::Registers r;
    r.ax = 0x0100;
    pc::Intr(0x16, r);
    EXPECT_FALSE(r.zero) << "the key is there at the first check";
    EXPECT_EQ(r.ax, 0x1E61);
    EXPECT_TRUE(naps.empty()) << "no nap before the key is seen";
    pc::HostKey(0x1E, false);
    r.ax = 0x0000;
    pc::Intr(0x16, r);
    for (uint32_t ms : napsOfPolls(20)) EXPECT_EQ(ms, 1u) << "news makes the polls quick again";
}

TEST(MachinePoll, ThePollsRightAfterAnEventDoNotNap) {
    pc::BootTestMachine();
    int naps = 0;
    pc::UseHost(std::make_unique<NapCountingHost>(&naps));
    pc::HostKey(0x2A, true, 0);  // Shift: no character, only the flags
    pc::MachinePoll(false);
    naps = 0;
    for (int i = 0; i < 3; ++i) pc::MachinePoll(false);
    EXPECT_EQ(naps, 0);
    for (int i = 0; i < 20; ++i) pc::MachinePoll(false);
    EXPECT_GE(naps, 15);
    pc::HostKey(0x2A, false, 0);
}

}  // namespace
