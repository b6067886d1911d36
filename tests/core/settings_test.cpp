// The settings stored in the executable: the marker, the write-back into a
// copy of the program, and the program's own shut-down writing them.
#include "actions/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "core/startup.h"
#include "platform/devices/machine.h"
#include "state/globals.h"
#include "tests/core/spine_support.h"

namespace {

using spine_test::Inode;
using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::RunProcess;
using spine_test::TempDir;
using spine_test::WriteFile;

std::string Marker() {
    return spine_test::SettingsMarker();
}

// The search goes on one byte behind the start of each hit, so overlapping matches count too: "aa"
// is found in "aaa" at 0 and 1.
std::vector<std::size_t> Occurrences(const std::string& file, const std::string& what) {
    std::vector<std::size_t> at;
    for (std::size_t p = file.find(what); p != std::string::npos; p = file.find(what, p + 1)) {
        at.push_back(p);
    }
    return at;
}

std::string DistProgram() {
    return std::string(DORVEK_DIST_DIR) + "/DV0594.EXE";
}

// HomeDirectory points at a temporary directory, so WriteSettings works on the DV0594.EXE there
// and not on the built one. SettingsString[7] to [9] hold the starting values of Intro, ArrowMouse
// and Verify; with SettingsBlock set equal to them nothing counts as changed, before a test and
// after it.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        HomeDirectory = ShortString(spine_test::DosDir(home_.path()));
        SettingsBlock.Intro = SettingsString[7];
        SettingsBlock.ArrowMouse = SettingsString[8];
        SettingsBlock.Verify = SettingsString[9];
        LastError = 0;
    }
    void TearDown() override {
        SettingsBlock.Intro = SettingsString[7];
        SettingsBlock.ArrowMouse = SettingsString[8];
        SettingsBlock.Verify = SettingsString[9];
        HomeDirectory = ShortString();
    }
    std::string Exe() const { return home_ / "DV0594.EXE"; }

    TempDir home_;
};

TEST_F(SettingsTest, TheMarkerOccursOnceInTheBuiltProgram) {
    std::string exe = ReadFile(DistProgram());
    ASSERT_FALSE(exe.empty());
    std::vector<std::size_t> at = Occurrences(exe, Marker());
    ASSERT_EQ(at.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        uint8_t b = static_cast<uint8_t>(exe[at[0] + 7 + i]);
        EXPECT_LE(b, 1) << "setting byte " << i;
    }
    // SettingsOffset looks for the marker in the executable of the home directory, so the copy has
    // to be there first. The settings begin 7 bytes after the marker's start: a marker at 1000
    // gives 1007.
    spine_test::CopyFile(DistProgram(), Exe());
    EXPECT_EQ(SettingsOffset(), at[0] + 7);
}

TEST_F(SettingsTest, WritesChangedSettingsBehindTheMarker) {
    spine_test::CopyFile(DistProgram(), Exe());
    std::string before = ReadFile(Exe());
    std::size_t offset = Occurrences(before, Marker()).at(0) + 7;

    // Toggled twice: nothing differs from the start, nothing is written.
    ino_t inode = Inode(Exe());
    // 1 - x swaps 0 and 1, so doing it twice gives the first value again. The unchanged inode
    // shows that the file was not even replaced by one with equal bytes.
    SettingsBlock.Verify = static_cast<uint8_t>(1 - SettingsBlock.Verify);
    SettingsBlock.Verify = static_cast<uint8_t>(1 - SettingsBlock.Verify);
    WriteSettings();
    EXPECT_EQ(ReadFile(Exe()), before);
    EXPECT_EQ(Inode(Exe()), inode);

    SettingsBlock.Verify = static_cast<uint8_t>(1 - SettingsString[9]);
    SettingsBlock.Intro = static_cast<uint8_t>(1 - SettingsString[7]);
    WriteSettings();
    EXPECT_EQ(LastError, 0);
    std::string after = ReadFile(Exe());
    // The expected file is the old one with three bytes patched, Intro, ArrowMouse and Verify in
    // this order; comparing whole files also catches a changed length. ArrowMouse was not touched
    // and goes in with its old value.
    std::string expected = before;
    expected[offset] = static_cast<char>(SettingsBlock.Intro);
    expected[offset + 1] = static_cast<char>(SettingsBlock.ArrowMouse);
    expected[offset + 2] = static_cast<char>(SettingsBlock.Verify);
    EXPECT_EQ(after, expected) << "only the three bytes change";
}

TEST_F(SettingsTest, AFileWithoutExactlyOneMarkerKeepsItsBytes) {
    struct Case {
        const char* what;
        std::string contents;
    };
    const Case cases[] = {
        {"no marker", std::string(5000, 'x')},
        {"two markers", "aa" + Marker() + "\x01\x00\x01" + "bb" + Marker() + "\x01\x00\x01"},
        {"marker at the very end", std::string(100, 'y') + Marker()},
    };
    // One setting has to differ, or WriteSettings would leave the files alone for want of a change
    // and the cases would prove nothing.
    SettingsBlock.Verify = static_cast<uint8_t>(1 - SettingsString[9]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Exe(), c.contents);
        WriteSettings();
        EXPECT_EQ(ReadFile(Exe()), c.contents);
    }
    std::remove(Exe().c_str());
    WriteSettings();  // no executable at all: lost silently
    EXPECT_FALSE(spine_test::Exists(Exe()));
}

TEST_F(SettingsTest, ARunningExecutableIsReplacedWholeKeepingItsMode) {
    // A real program with the marker appended: it runs as before.
    std::string program = ReadFile("/bin/sleep") + Marker() + std::string("\x01\x00\x01", 3);
    WriteFile(Exe(), program, 0750);
    pid_t pid = fork();
    if (pid == 0) {
        execl(Exe().c_str(), "DV0594.EXE", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Waits until the child's exec has taken place, at most 200 times 10 ms, about 2 seconds. The
    // kernel refuses to open a running executable for writing with ETXTBSY, so that error is the
    // signal; the open does not truncate, so earlier tries leave the file whole.
    for (int i = 0; i < 200; ++i) {
        int fd = open(Exe().c_str(), O_WRONLY);
        if (fd < 0 && errno == ETXTBSY) break;
        if (fd >= 0) close(fd);
        usleep(10000);
    }
    SettingsBlock.ArrowMouse = static_cast<uint8_t>(1 - SettingsString[8]);
    WriteSettings();
    EXPECT_EQ(LastError, 0);
    std::string expected = program;
    // The file ends with the three settings bytes, so size - 3 is Intro, size - 2 ArrowMouse and
    // size - 1 Verify.
    expected[expected.size() - 2] = static_cast<char>(SettingsBlock.ArrowMouse);
    EXPECT_EQ(ReadFile(Exe()), expected);
    struct stat st;
    ASSERT_EQ(stat(Exe().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // The child has 30 seconds to sleep; that it dies by the signal and not by its own exit shows
    // that the write happened while it ran.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the program was still running";
}

// The built program toggles a setting by keys and quits: the bytes behind the
// marker in the executable of its own home directory change, not those of a
// copy in the directory it was started from.
TEST_F(SettingsTest, TheProgramWritesItsOwnExecutableOnShutDown) {
    // The program runs with `work` as its current directory and its own executable in home_. Both
    // directories hold the same copy, so a write to the wrong one shows.
    TempDir work;
    spine_test::CopyFile(DistProgram(), Exe());
    spine_test::CopyFile(DistProgram(), work / "DV0594.EXE");
    std::string ovl = std::string(DORVEK_DIST_DIR) + "/DORVEK.OVL";
    ASSERT_TRUE(spine_test::Exists(ovl));
    spine_test::CopyFile(ovl, home_ / "DORVEK.OVL");
    std::string before = ReadFile(Exe());
    std::size_t offset = Occurrences(before, Marker()).at(0) + 7;
    uint8_t verify = static_cast<uint8_t>(before[offset + 2]);
    ASSERT_EQ(verify, 1) << "the program as built asks before quitting";

    // Alt-T opens the task screen, Alt-P switches Verify off, Esc closes it,
    // Alt-X quits without a question now.
    WriteFile(home_ / "toggle.script", "key alt+t\nkey alt+p\nkey esc\nkey alt+x\n");
    ProcessOptions opt;
    opt.cwd = work.path();
    opt.env = {{"DORVEK_VIDEO", "headless"},
               {"DORVEK_SCRIPT", home_ / "toggle.script"},
               {"DORVEK_LOWMEM_FD", std::nullopt},
               {"DORVEK_DRIVE_C", std::nullopt}};
    ProcessResult r = RunProcess({Exe(), "0"}, opt);
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    std::string after = ReadFile(Exe());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(static_cast<uint8_t>(after[offset + 2]), 0) << "Verify is off in the file";
    // The one byte that had to change is put back, so that comparing the whole files shows any
    // other difference.
    after[offset + 2] = before[offset + 2];
    EXPECT_EQ(after, before) << "nothing else changed";
    EXPECT_EQ(ReadFile(work / "DV0594.EXE"), ReadFile(DistProgram()));
}

}  // namespace
