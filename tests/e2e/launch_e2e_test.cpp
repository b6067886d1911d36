// Launching on Linux as a user does it: entries chosen in the built menu under
// the loader, run headless with a script; what ran is told by the files the
// programs leave and by the DOS screen that View OS Screen shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/entries.h"
#include "tests/core/spine_support.h"
#include "tests/e2e/shot_text.h"
#include "tests/loader/tiny_dos.h"

namespace {

using shot_text::Picture;
using spine_test::Contains;
using spine_test::Exists;
using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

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
    Run("key x\n"
        "key a\nkey y\n"
        "shot error.png\n"
        "key enter\n"
        "key f5\n"
        "text dos.txt\n"
        "key x\n",
        "/nonexistent");
    EXPECT_FALSE(Exists(drive_ / "dos/COM.TXT"));
    EXPECT_TRUE(shot_text::Anywhere(Shot("error.png"), "Format incorrect"));
    const std::string dos = Dos();
    EXPECT_TRUE(Contains(dos, "DOSBox is needed to run DOS programs. Install it with:")) << dos;
    EXPECT_TRUE(Contains(dos, "sudo apt-get install dosbox")) << dos;
    EXPECT_TRUE(Contains(dos, "not started, DOS error 11")) << dos;
}

}  // namespace
