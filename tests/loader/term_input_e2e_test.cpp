// What a user does to a running program's terminal, through a whole headless
// session (the built loader and menu with a script): modifiers that end with
// a program, control keys, job control, pastes, mouse reports and the
// scrollback keys, each checked by what the program read or the screen shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/entry_record.h"
#include "loader/dos_screen.h"
#include "tests/core/spine_support.h"
#include "tests/loader/text_screen.h"

namespace {

using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

constexpr std::size_t kRecord = formats::kRecordSize;
constexpr int kSlots = formats::kEntrySlots;

using text_screen::Lines;

class TermInputE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "dorvek"}) {
            spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, dir_ / f);
        }
    }
    // Entry a runs the shell script `body` (as D:\PROG).
    void Program(const std::string& body) {
        WriteFile(dir_ / "prog", "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + body, 0755);
        std::string dat(kSlots * kRecord, '\0');
        auto put = [&](std::size_t at, const std::string& s) {
            dat[at] = static_cast<char>(s.size());
            dat.replace(at + 1, s.size(), s);
        };
        put(0, "Prog");
        put(21, "D:\\PROG");
        WriteFile(dir_ / "DORVEK.DAT", dat);
    }
    // The first start shows the intro, which takes a key; with Verify on,
    // "y" answers the question before the run.
    ProcessResult Run(const std::string& during) {
        WriteFile(dir_ / "script.txt", "key enter\nkey a\nkey y\n" + during + "key alt+x\nkey y\n");
        ProcessOptions opt;
        opt.cwd = dir_.path();
        opt.timeout_ms = 30000;
        opt.env = {{"DORVEK_VIDEO", "headless"},       {"DORVEK_SCRIPT", dir_ / "script.txt"},
                   {"DORVEK_LOWMEM_FD", std::nullopt}, {"DORVEK_DRIVE_C", std::nullopt},
                   {"DORVEK_DRIVE_D", dir_.path()},    {"LANG", "C.UTF-8"}};
        return spine_test::RunProcess({dir_ / "dorvek"}, opt);
    }
    std::string Read(const char* name) { return ReadFile(dir_ / name); }
    TempDir dir_;
};

// Ctrl is held when the first program ends and let go while the menu is
// back: the next program reads plain letters.
TEST_F(TermInputE2e, ACtrlReleasedAfterAProgramEndedIsNotHeldInTheNext) {
    Program(
        "if [ -e first ]; then IFS= read -r line; printf '%s' \"$line\" | od -An -c > typed;\n"
        "else : > first; cat; fi\n");
    ProcessResult r =
        Run("down ctrl\nkey d\nup ctrl\n"
            "key a\nkey y\n"
            "type abc\nkey enter\n");
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read("typed"), "   a   b   c\n");
}

// The control characters xterm sends where libvterm would send CSI u forms.
TEST_F(TermInputE2e, LegacyControlKeysReachTheProgramAsControlCharacters) {
    Program("stty raw -echo; head -c 8 | od -An -tx1 > typed; stty sane\n");
    ProcessResult r =
        Run("key ctrl+/\nkey ctrl+@\nkey ctrl+6\nkey ctrl+space\nkey ctrl+backspace\n"
            "key ctrl+a\nkey alt+b\n");
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read("typed"), " 1f 00 1e 00 08 01 1b 62\n")
        << "Ctrl+/ Ctrl+@ Ctrl+6 Ctrl+Space Ctrl+Backspace Ctrl+A Alt+B";
}

TEST_F(TermInputE2e, AProgramThatStopsItselfIsResumedAndSaysSo) {
    Program("echo before\nkill -TSTP $$\necho after > after\necho after\n");
    ProcessResult r = Run("key f5\ntext dos.txt\nkey x\n");
    ASSERT_FALSE(r.timed_out) << "the session hung on the stopped program: " << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read("after"), "after\n");
    const std::string screen = Read("dos.txt");
    std::vector<std::string> rows = Lines(screen);
    int stopped = -1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (rows[i] == "[Stopped (SIGTSTP): no shell to return to, resumed]") stopped = i;
    }
    ASSERT_GE(stopped, 2) << screen;
    // The line begins a line of its own, as a shell's "Stopped" does.
    EXPECT_EQ(rows[stopped - 2], "before") << screen;
    EXPECT_EQ(rows[stopped + 1], "after") << screen;
}

TEST_F(TermInputE2e, APasteIsBracketedWhenTheProgramAsksAndPlainOtherwise) {
    // First plain, then bracketed: line ends as Enter, an ESC dropped.
    Program(
        "stty raw -echo; head -c 8 | od -An -c > plain\n"
        "printf '\\033[?2004h'; head -c 22 | od -An -c -w64 > bracketed; stty sane\n");
    ProcessResult r = Run("paste one\\ntwo\\n\npaste x\\ny \033[201~z\n");
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read("plain"), "   o   n   e  \\r   t   w   o  \\r\n");
    EXPECT_EQ(
        Read("bracketed"),
        " 033   [   2   0   0   ~   x  \\r   y       [   2   0   1   ~   z 033   [   2   0   1"
        "   ~\n");
}

TEST_F(TermInputE2e, AClickReachesAProgramThatAskedForSgrMouseReports) {
    Program(
        "stty raw -echo; printf '\\033[?1000h\\033[?1006h'; head -c 20 | od -An -c -w64 > typed\n"
        "printf '\\033[?1000l\\033[?1006l'; stty sane\n");
    // Pixel 100, 50 is column 12, row 3: 13 and 4 counted from 1.
    ProcessResult r = Run("click 100 50\n");
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read("typed"),
              " 033   [   <   0   ;   1   3   ;   4   M 033   [   <   0   ;   1   3   ;   4   m\n");
}

// Shift+PgUp and Shift+PgDn scroll and Shift+Insert pastes: none of them
// types into the program.
TEST_F(TermInputE2e, TheScrollbackAndPasteKeysTypeNothing) {
    Program("stty raw -echo; head -c 2 | od -An -c > typed; stty sane\n");
    ProcessResult r = Run("key shift+pgup\nkey shift+pgdn\nkey shift+ins\nkey a\nkey b\n");
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Read("typed"), "   a   b\n");
}

TEST_F(TermInputE2e, ShiftPgUpShowsTheFirstOfTwoHundredLines) {
    Program("seq 1 200; read x\n");
    std::string keys;
    for (int i = 0; i < 9; ++i) keys += "key shift+pgup\n";
    ProcessResult r = Run(keys + "text top.txt\nkey shift+pgdn\ntext down.txt\nkey enter\n");
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> top = Lines(Read("top.txt"));
    int one = -1;
    for (int i = 0; i < static_cast<int>(top.size()); ++i) {
        if (top[i] == "1") one = i;
    }
    ASSERT_GE(one, 0) << Read("top.txt");
    ASSERT_LT(one + 1, static_cast<int>(top.size()));
    EXPECT_EQ(top[one + 1], "2");
    EXPECT_NE(Read("down.txt"), Read("top.txt")) << "Shift+PgDn scrolls back down";
}

}  // namespace
