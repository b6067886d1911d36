// Launching on Linux as a user does it: entries chosen in the built menu under
// the loader, run headless with a script; what ran is told by the files the
// programs leave and by the DOS screen that View OS Screen shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "actions/entries.h"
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
// A refused start shows the DOS screen with "Press any key" first: the space
// goes back to the menu and its error box.
constexpr const char* kRunAAndLook =
    "key x\nkey a\nkey y\nkey space\nshot error.png\nkey enter\nkey f5\ntext dos.txt\nkey x\n";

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
                   {"DORVEK_DRIVE_D", drive_.path()},  {"PATH", path},
                   {"HOME", drive_ / "user"}};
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
    WriteFile(drive_ / "user/.profile", "");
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
    // Linux programs start in the user's home, as a terminal starts them.
    EXPECT_EQ(ReadFile(drive_ / "bin/run.sh.out"), "one\n" + (drive_ / "user") + "\n");
    EXPECT_EQ(ReadFile(drive_ / "path/hello.out"), "two\n" + (drive_ / "user") + "\n")
        << "found on PATH";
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
        "text refused.txt\n"  // the DOS screen first, with the cure
        "key space\n"
        "shot error.png\n"
        "key enter\n"
        "key f5\n"
        "text dos.txt\n"
        "key x\n",
        "/nonexistent");
    EXPECT_FALSE(Exists(drive_ / "dos/COM.TXT"));
    const std::string refused = ReadFile(home_ / "refused.txt");
    EXPECT_TRUE(Contains(refused, "sudo apt-get install dosbox")) << refused;
    EXPECT_TRUE(Contains(refused, "not started, DOS error 11")) << refused;
    EXPECT_TRUE(Contains(refused, "Press any key to return to Dorvek . . .")) << refused;
    EXPECT_TRUE(shot_text::Anywhere(Shot("error.png"), "Format incorrect"));
    const std::string dos = Dos();
    EXPECT_TRUE(Contains(dos, "DOSBox is needed to run DOS programs. Install it with:")) << dos;
    EXPECT_TRUE(Contains(dos, "sudo apt-get install dosbox")) << dos;
    EXPECT_TRUE(Contains(dos, "not started, DOS error 11")) << dos;
}

TEST_F(LaunchE2e, AGraphicalDesktopEntryLeavesTheMenuFreeAndOutlivesTheLoader) {
    // The program waits before it writes, so the file tells whether the menu
    // waited for it (it would be there) and whether it outlived the loader.
    WriteFile(
        drive_ / "apps/gui.sh",
        "#!/bin/sh\nls -l /proc/$$/fd > \"$0.fds\"\nsleep 3\n{ printf '%s\\n' \"$@\"; pwd; "
        "cut -d' ' -f6 /proc/$$/stat; echo $$; } > \"$0.part\" && mv \"$0.part\" \"$0.out\"\n",
        0755);
    WriteFile(drive_ / "apps/gui.desktop",
              "[Desktop Entry]\nType=Application\nName=Gui Thing\n"
              "Exec=\"" +
                  (drive_ / "apps/gui.sh") + "\" --name %c \"a b\" %f %U\n");
    WriteFile(drive_ / "user/.profile", "");
    Entry(1, "Gui", "D:\\APPS\\GUI.DESKTOP", "file.txt");
    const auto start = std::chrono::steady_clock::now();
    Run("key x\n"
        "key a\nkey y\n"
        "shot back.png\n",  // the menu again, waiting
        std::getenv("PATH"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(Exists(drive_ / "apps/gui.sh.out"))
        << "the loader ended before the program wrote: it did not wait for it";
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_TRUE(shot_text::Anywhere(Shot("back.png"), "Gui"));
    for (int i = 0; i < 100 && !Exists(drive_ / "apps/gui.sh.out"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> v;
        std::string all = ReadFile(drive_ / "apps/gui.sh.out"), line;
        for (char c : all) {
            if (c == '\n') {
                v.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return v;
    }();
    ASSERT_EQ(lines.size(), 8u) << "the program lived on after the loader and wrote";
    EXPECT_EQ(lines[0], "--name");
    EXPECT_EQ(lines[1], "Gui Thing");
    EXPECT_EQ(lines[2], "a b");
    EXPECT_EQ(lines[3], "file.txt") << "the parameter fills %f and %U";
    EXPECT_EQ(lines[4], "file.txt");
    EXPECT_EQ(lines[5], drive_ / "user") << "started in the home";
    EXPECT_EQ(lines[6], lines[7]) << "the leader of a session of its own";
    const std::string fds = ReadFile(drive_ / "apps/gui.sh.fds");
    EXPECT_TRUE(Contains(fds, " 0 -> /dev/null")) << fds;
    EXPECT_FALSE(Contains(fds, "memfd")) << "none of the session's descriptors: " << fds;
    EXPECT_FALSE(Contains(fds, "/dev/pts")) << "no terminal: " << fds;
}

TEST_F(LaunchE2e, ATerminalDesktopEntryRunsOnTheScreenAndOneThatCannotRunSaysWhy) {
    WriteFile(drive_ / "apps/term.desktop",
              "[Desktop Entry]\nType=Application\nName=Term Thing\nTerminal=true\n"
              "Path=" +
                  (drive_ / "apps") +
                  "\n"
                  "Exec=sh -c \"echo ON THE TERMINAL in \\\\$(pwd); read x\"\n");
    WriteFile(drive_ / "apps/link.desktop",
              "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.org/\n");
    WriteFile(drive_ / "apps/gone.desktop",
              "[Desktop Entry]\nType=Application\nName=Gone\nTryExec=no-such-program\nExec=x\n");
    Entry(1, "Term", "D:\\APPS\\TERM.DESKTOP");
    Entry(2, "Link", "D:\\APPS\\LINK.DESKTOP");
    Entry(3, "Gone", "D:\\APPS\\GONE.DESKTOP");
    Run("key x\n"
        "key a\nkey y\n"
        "text term.txt\n"
        "key enter\n"
        "key b\nkey y\n"
        "text link.txt\n"
        "key space\n"
        "shot link.png\n"
        "key enter\n"
        "key alt+e\nkey c\nkey alt+c\n"
        "shot check.png\n"
        "key esc\n"
        "key c\nkey y\n"
        "text gone.txt\n"
        "key space\n"
        "key enter\n",
        std::getenv("PATH"));
    const std::string term = ReadFile(home_ / "term.txt");
    EXPECT_TRUE(Contains(term, "ON THE TERMINAL in " + (drive_ / "apps"))) << term;
    const std::string link = ReadFile(home_ / "link.txt");
    EXPECT_TRUE(Contains(link, "The entry is of Type Link, no application.")) << link;
    EXPECT_TRUE(Contains(link, "not started, DOS error 11")) << link;
    EXPECT_TRUE(Contains(link, "Press any key to return to Dorvek")) << link;
    EXPECT_TRUE(shot_text::Anywhere(Shot("link.png"), "Format incorrect"));
    EXPECT_TRUE(shot_text::TextAt(Shot("check.png"), 43, 23, "Not Found "))
        << "the Check looks for the TryExec program";
    const std::string gone = ReadFile(home_ / "gone.txt");
    EXPECT_TRUE(Contains(gone, "Its TryExec program no-such-program is not installed.")) << gone;
    EXPECT_TRUE(Contains(gone, "not started, DOS error 2")) << gone;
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
