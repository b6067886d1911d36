// The machine's poll: the idle rule by which the script waits for the
// program, and the delivery of device interrupts during delays.
#include "platform/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host_input.h"
#include "platform/lowmem.h"
#include "platform/script.h"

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
    // A poll that found nothing; true when it made the script take a step.
    static bool IdlePoll() {
        pc::MachinePoll(false);
        return !pc::HostInputIdle();
    }
    // Lets the step's event reach the keyboard.
    static void Deliver() { pc::MachinePoll(false); }

    fs::path path_;
};

TEST_F(MachineIdle, StepComesAtTheSecondPollThatFoundNothing) {
    EXPECT_FALSE(IdlePoll());
    EXPECT_TRUE(IdlePoll());
    Deliver();
    EXPECT_EQ(pc::MemB(0x40, 0x17), 0x02);
    // The delivering poll found something: two more quiet polls are needed.
    EXPECT_FALSE(IdlePoll());
    EXPECT_TRUE(IdlePoll());
}

TEST_F(MachineIdle, ScreenChangeBetweenPollsPutsTheStepOff) {
    EXPECT_FALSE(IdlePoll());
    pc::NoteTextMemoryChange();
    EXPECT_FALSE(IdlePoll()) << "the program was still drawing";
    EXPECT_TRUE(IdlePoll());
}

TEST_F(MachineIdle, PollThatFoundInputPutsTheStepOff) {
    EXPECT_FALSE(IdlePoll());
    pc::MachinePoll(true);
    EXPECT_FALSE(IdlePoll());
    EXPECT_TRUE(IdlePoll());
}

TEST_F(MachineIdle, PendingHostInputCountsAsFound) {
    EXPECT_FALSE(IdlePoll());
    pc::HostKey(0x1E, true, 'a');
    pc::MachinePoll(false);  // delivers the key: found
    EXPECT_TRUE(pc::HostInputIdle());
    EXPECT_FALSE(IdlePoll());
    EXPECT_TRUE(IdlePoll());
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

}  // namespace
