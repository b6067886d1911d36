// Launching on Linux as a user does it: entries chosen in the built menu under
// the loader, run headless with a script; what ran is told by the files the
// programs leave and by the DOS screen that View OS Screen shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/entries.h"
#include "tests/core/spine_support.h"
#include "tests/e2e/shot_text.h"
#include "tests/loader/tiny_dos.h"
#include "tests/support/throwaway_user.h"

namespace {

using shot_text::Picture;
using spine_test::Contains;
using spine_test::Exists;
using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

// Entry a chosen at the first start (after the intro) and run; the error
// box of the menu's restart in error.png, the DOS screen in dos.txt.
constexpr const char* kRunAAndLook =
    "key x\nkey a\nkey y\nshot error.png\nkey enter\nkey f5\ntext dos.txt\nkey x\n";

// A home with the shipped programs, and drive D: with the programs to run.
class LaunchE2e : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC", "dorvek"}) {
            spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, home_ / f);
        }
        for (const char* d : {"bin", "path", "dos"})
            std::filesystem::create_directories(drive_ / d);
        entries_.assign(kEntrySlots, MenuEntry{});
    }
    void Entry(int slot, const char* name, const char* file, const char* param = "") {
        entries_[slot - 1].MenuName = name;
        entries_[slot - 1].FileName = file;
        entries_[slot - 1].Parameter = param;
    }
    // Runs the loader on the script with PATH as given; the script ends while
    // the menu waits.
    void Run(const std::string& script, const std::string& path) {
        WriteFile(home_ / "DORVEK.DAT", std::string(reinterpret_cast<const char*>(entries_.data()),
                                                    entries_.size() * sizeof(MenuEntry)));
        WriteFile(home_ / "script.txt", script);
        ProcessOptions opt;
        opt.cwd = home_.path();
        opt.timeout_ms = 120000;
        opt.env = {{"DORVEK_VIDEO", "headless"},       {"DORVEK_SCRIPT", home_ / "script.txt"},
                   {"DORVEK_LOWMEM_FD", std::nullopt}, {"DORVEK_DRIVE_C", std::nullopt},
                   {"DORVEK_DRIVE_D", drive_.path()},  {"PATH", path}};
        ProcessResult r = spine_test::RunProcess({home_ / "dorvek"}, opt);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 3) << r.err;
    }
    Picture Shot(const char* name) { return shot_text::Load(home_ / name); }
    std::string Dos() { return ReadFile(home_ / "dos.txt"); }

    TempDir home_;
    TempDir drive_;
    std::vector<MenuEntry> entries_;
};

TEST_F(LaunchE2e, ScriptsBareNamesHostBinariesAndDosProgramsRunTextFilesDoNot) {
    // Each program leaves a file that says it ran, with its words and where.
    const std::string record = "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$(pwd)\" > \"$0.out\"\n";
    WriteFile(drive_ / "bin/run.sh", record, 0755);
    WriteFile(drive_ / "path/hello", record, 0755);
    spine_test::CopyFile("/bin/true", drive_ / "bin/TRUE.EXE");
    WriteFile(drive_ / "bin/README.TXT", "just text\n");
    WriteFile(drive_ / "dos/PROG.COM", tiny_dos::ComProgram("COM.TXT"));
    WriteFile(drive_ / "dos/PROG.EXE", tiny_dos::ExeProgram("EXE.TXT"));
    Entry(1, "Script", "D:\\BIN\\run.sh", "one");
    Entry(2, "Bare", "hello", "two");
    Entry(3, "Host binary", "D:\\BIN\\TRUE.EXE");
    Entry(4, "Text", "D:\\BIN\\README.TXT");
    Entry(5, "DOS com", "D:\\DOS\\PROG.COM");
    Entry(6, "DOS exe", "D:\\DOS\\PROG.EXE");
    const std::string path = drive_ / "path:" + std::string(std::getenv("PATH"));
    Run("key x\n"  // the intro of the first start
        "key a\nkey y\n"
        "key b\nkey y\n"
        "key c\nkey y\n"
        "key d\n"
        "shot refused.png\n"
        "key enter\n"
        "key e\nkey y\n"
        "key f\nkey y\n"
        "key alt+e\nkey b\nkey alt+c\n"
        "shot check.png\n"
        "key esc\n"
        "key f5\n"
        "text dos.txt\n"
        "key x\n",
        path);
    EXPECT_EQ(ReadFile(drive_ / "bin/run.sh.out"), "one\n" + (drive_ / "bin") + "\n");
    EXPECT_EQ(ReadFile(drive_ / "path/hello.out"), "two\n" + (drive_ / "bin") + "\n")
        << "found on PATH, started in the directory the launch before left current";
    EXPECT_TRUE(shot_text::Anywhere(Shot("refused.png"), "Invalid file name"));
    EXPECT_EQ(ReadFile(drive_ / "dos/COM.TXT"), "OK");
    EXPECT_EQ(ReadFile(drive_ / "dos/EXE.TXT"), "OK");
    EXPECT_TRUE(shot_text::TextAt(Shot("check.png"), 43, 23, "File Found"))
        << "the Check finds the bare name as the launch did";

    const std::string dos = Dos();
    for (const char* line : {"D:\\BIN\\RUN.SH one", "D:\\PATH\\HELLO.EXE two", "D:\\BIN\\TRUE.EXE",
                             "D:\\DOS\\PROG.COM", "D:\\DOS\\PROG.EXE"}) {
        EXPECT_TRUE(Contains(dos, line)) << line << "\n" << dos;
    }
    EXPECT_FALSE(Contains(dos, "README")) << dos;
    EXPECT_FALSE(Contains(dos, "not started")) << dos;
}

TEST_F(LaunchE2e, WithoutDosBoxTheMenuReportsTheFormatAndTheDosScreenTheCure) {
    WriteFile(drive_ / "dos/PROG.COM", tiny_dos::ComProgram("COM.TXT"));
    Entry(1, "DOS com", "D:\\DOS\\PROG.COM");
    Run(kRunAAndLook, "/nonexistent");
    EXPECT_FALSE(Exists(drive_ / "dos/COM.TXT"));
    EXPECT_TRUE(shot_text::Anywhere(Shot("error.png"), "Format incorrect"));
    const std::string dos = Dos();
    EXPECT_TRUE(Contains(dos, "DOSBox is needed to run DOS programs. Install it with:")) << dos;
    EXPECT_TRUE(Contains(dos, "sudo apt-get install dosbox")) << dos;
    EXPECT_TRUE(Contains(dos, "not started, DOS error 11")) << dos;
}

// A line break in a DOS program's parameter would end DOSBox's command line
// and start a command of its own: the loader refuses the launch with 13
// before DOSBox starts, and the DOS screen names the character.
TEST_F(LaunchE2e, ControlCharactersInADosProgramsParameterAreRefusedBeforeDosBoxStarts) {
    WriteFile(drive_ / "dos/PROG.COM", tiny_dos::ComProgram("COM.TXT"));
    // A DOSBox that only tells that it was started.
    std::filesystem::create_directories(drive_ / "fake");
    WriteFile(drive_ / "fake/dosbox", "#!/bin/sh\ntouch \"$(dirname \"$0\")/STARTED\"\n", 0755);
    Entry(1, "DOS com", "D:\\DOS\\PROG.COM", "x\r\nmkdir INJ");
    Run(kRunAAndLook, drive_ / "fake:" + std::string(std::getenv("PATH")));
    EXPECT_FALSE(Exists(drive_ / "fake/STARTED")) << "DOSBox was started";
    EXPECT_FALSE(Exists(drive_ / "dos/INJ"));
    EXPECT_FALSE(Exists(drive_ / "dos/COM.TXT"));
    EXPECT_TRUE(shot_text::Anywhere(Shot("error.png"), "Data invalid"));
    const std::string dos = Dos();
    EXPECT_TRUE(Contains(dos, "control character 0Dh (^M)")) << dos;
    EXPECT_TRUE(Contains(dos, "not started, DOS error 13 (invalid data)")) << dos;
}

// Another user makes an upper-case twin of the directory of an entry
// (as B can in a shared /tmp): the entry's path, upper-cased by DOS, fits
// both, and the one of the user's own runs. Twins that are both the user's
// leave the name ambiguous: "File not found", and neither runs.
TEST_F(LaunchE2e, AnotherUsersCaseTwinOfAnEntrysDirectoryIsNotRun) {
    test_support::ThrowawayUser other;
    if (!other.Made()) GTEST_SKIP() << other.why();
    const std::string record = "#!/bin/sh\ntouch \"$0.ran\"\n";
    WriteFile(drive_ / "toolsa/run.sh", record, 0755);
    WriteFile(drive_ / "TOOLSA/run.sh", record, 0755);
    for (const char* p : {"TOOLSA", "TOOLSA/run.sh"}) {
        ASSERT_EQ(lchown((drive_ / p).c_str(), other.uid(), other.gid()), 0);
    }
    WriteFile(drive_ / "mine/run.sh", record, 0755);
    WriteFile(drive_ / "MINE/run.sh", record, 0755);
    Entry(1, "Tools", "d:\\toolsa\\run.sh");
    Entry(2, "Mine", "d:\\mine\\run.sh");
    Run("key x\n"
        "key a\nkey y\n"
        "key b\n"
        "shot error.png\n"
        "key enter\n",
        std::getenv("PATH"));
    EXPECT_TRUE(Exists(drive_ / "toolsa/run.sh.ran")) << "the user's own program runs";
    EXPECT_FALSE(Exists(drive_ / "TOOLSA/run.sh.ran")) << "the other user's program ran";
    EXPECT_FALSE(Exists(drive_ / "mine/run.sh.ran"));
    EXPECT_FALSE(Exists(drive_ / "MINE/run.sh.ran"));
    EXPECT_TRUE(shot_text::Anywhere(Shot("error.png"), "File not found"));
}

}  // namespace
