// The loader's terminal: its own lines on the DOS screen, and real programs
// on the pseudo-terminal as a user sees and drives them (colours, cursor,
// keys, queries, the mouse).
#include "loader/terminal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "loader/dos_screen.h"
#include "platform/base/us_keyboard.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "tests/core/spine_support.h"
#include "tests/loader/terminal_fixtures.h"
#include "tests/loader/text_screen.h"

namespace {

using spine_test::WriteFile;
using terminal_test::DosScreenTest;
using terminal_test::KeyPress;
using terminal_test::PtyRunTest;
using terminal_test::Typed;
using terminal_test::TypingInput;

using text_screen::AttrAt;
using text_screen::CharAt;
using text_screen::Cursor;
using text_screen::Row;

TEST_F(DosScreenTest, LoaderLinesWrapAndScrollAtTheBottom) {
    loader::Terminal term;
    term.Restore();
    for (int i = 1; i <= 30; ++i) term.PrintLine("line " + std::to_string(i));
    EXPECT_EQ(Row(0), "line 7") << "the last row stays free for the cursor";
    EXPECT_EQ(Row(23), "line 30");
    EXPECT_EQ(Row(24), "");
    EXPECT_EQ(Cursor(), 24 << 8);
    term.PrintLine(std::string(100, 'w'));
    EXPECT_EQ(Row(22), std::string(80, 'w')) << "a long line goes on in the next row";
    EXPECT_EQ(Row(23), std::string(20, 'w'));
    EXPECT_EQ(Row(21), "line 30");
    term.Print("no end");
    term.PrintLine("own line");
    EXPECT_EQ(Row(22), "no end");
    EXPECT_EQ(Row(23), "own line") << "a line of its own starts at the left edge";
    // The menu changes the screen; Restore puts the terminal's back.
    const std::string top = Row(0);
    pc::SetMemB(0xB800, 0, 'M');
    pc::SetMemW(pc::kBiosDataSeg, pc::kCursorPosOfs, 0);
    term.Restore();
    EXPECT_EQ(Row(0), top);
    EXPECT_EQ(Cursor(), 24 << 8);
}

TEST_F(PtyRunTest, ColouredTextAndCursorAddressing) {
    loader::ProgramEnd end =
        Sh("printf 'plain \\033[31mred\\033[0m \\033[1;34mblue\\033[0m\\n'; "
           "tput cup 10 20; printf X; tput setaf 2; printf G; tput sgr0; "
           "printf '\\033[14;5H\\342\\224\\214\\303\\251'");
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
    EXPECT_EQ(Row(0), "plain red blue") << Screen();
    EXPECT_EQ(AttrAt(0, 0), 0x07);
    EXPECT_EQ(AttrAt(0, 6), 0x04);
    EXPECT_EQ(AttrAt(0, 10), 0x09) << "bold blue is light blue";
    EXPECT_EQ(CharAt(10, 20), 'X') << Screen();
    EXPECT_EQ(CharAt(10, 21), 'G');
    EXPECT_EQ(AttrAt(10, 21), 0x02);
    EXPECT_EQ(CharAt(13, 4), 0xDA);
    EXPECT_EQ(CharAt(13, 5), 0x82);
    EXPECT_EQ(Cursor(), 13 << 8 | 6) << "the cursor where the program left it";
}

TEST_F(PtyRunTest, ReadsALineTypedIntoIt) {
    TypingInput input;
    input.groups = {Typed("hi there\r")};
    loader::ProgramEnd end = Sh("printf 'name? '; read x; echo \"got:$x\"", &input);
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "name? hi there") << "the terminal echoes what is typed\n" << Screen();
    EXPECT_EQ(Row(1), "got:hi there");
    EXPECT_GT(input.screen_changes, 0);
}

TEST_F(PtyRunTest, BackspaceAndArrowKeysReachTheProgram) {
    TypingInput input;
    // Typed raw: the program sees every byte as it comes.
    std::vector<KeyPress> keys = Typed("ab");
    keys.push_back({{}, pc::scan::kBackspace, 0x08});
    keys.push_back({{}, pc::scan::kUp, 0});
    keys.push_back({{}, pc::scan::kF1, 0});
    input.groups = {keys};
    loader::ProgramEnd end =
        Sh("stty raw -echo; printf ready; dd bs=1 count=9 2>/dev/null | od -An -tx1", &input);
    ASSERT_TRUE(end.started);
    std::string screen = Screen();
    EXPECT_NE(screen.find("61 62 7f 1b 5b 41 1b 4f 50"), std::string::npos) << screen;
}

TEST_F(PtyRunTest, ClearsTheScreenAndWritesAtAPosition) {
    term_.PrintLine("C:\\>BEFORE");
    loader::ProgramEnd end = Sh("clear; printf '\\033[12;30Hmiddle'; printf '\\033[25;1Hbottom'");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "") << Screen();
    EXPECT_EQ(Row(11), std::string(29, ' ') + "middle");
    EXPECT_EQ(Row(24), "bottom");
}

TEST_F(PtyRunTest, AnswersTheProgramsQueries) {
    // The cursor position report: ESC [ row ; column R.
    loader::ProgramEnd end =
        Sh("printf '\\033[3;7H'; stty raw -echo; printf '\\033[6n'; "
           "r=$(dd bs=1 count=6 2>/dev/null); printf '\\033[10;1H%s' \"$r\" | od -An -c");
    ASSERT_TRUE(end.started);
    std::string screen = Screen();
    EXPECT_NE(screen.find("033   [   3   ;   7   R"), std::string::npos) << screen;
}

// The loader's resident memory in kB.
long ResidentKb() {
    const std::string status = spine_test::ReadFile("/proc/self/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// Samples the loader's memory while the program runs.
class MemoryWatch : public loader::TerminalInput {
  public:
    long most_kb = 0;
    void Wait(loader::Terminal&, std::span<const int> fds, int timeout_ms) override {
        most_kb = std::max(most_kb, ResidentKb());
        loader::WaitReadable(fds, timeout_ms);
    }
};

// A program in raw mode that asks for the cursor position again and again
// and never reads the answers: what waits for it stays bounded.
TEST_F(PtyRunTest, AnswersNobodyReadsAreCapped) {
    [[maybe_unused]] const long before = ResidentKb();
    MemoryWatch watch;
    // 4 million requests of 5 bytes, 24 MB of answers.
    loader::ProgramEnd end = Sh(
        "stty raw -echo; yes \"$(printf '\\033[6n')\" | head -c 20000000; echo; echo done", &watch);
    ASSERT_TRUE(end.started);
    EXPECT_NE(Screen().find("done"), std::string::npos) << Screen();
#ifndef __SANITIZE_ADDRESS__
    // Under the address sanitizer freed memory waits in its quarantine, so
    // the resident size grows without anything kept; the leak checker
    // covers that build.
    EXPECT_LT(watch.most_kb - before, 8 * 1024)
        << "the loader grew by " << watch.most_kb - before << " kB";
#endif
}

TEST_F(PtyRunTest, CtrlCEndsTheProgram) {
    TypingInput input;
    input.groups = {{{{pc::scan::kCtrl}, 0x2E, 0}}};
    loader::ProgramEnd end = Sh("echo waiting; exec sleep 100", &input);
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGINT) << end.status;
    EXPECT_FALSE(term_.ProgramRunning());
}

TEST_F(PtyRunTest, OutputOfAProgramThatEndsAtOnceIsAllThere) {
    loader::ProgramEnd end = Sh("i=1; while [ $i -le 200 ]; do echo \"n $i\"; i=$((i+1)); done");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(23), "n 200") << Screen();
    EXPECT_EQ(Row(0), "n 177");
}

std::string FindProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// Full-screen programs as a user drives them: an editor (application cursor
// keys, the alternate screen, terminal queries) and a pager.
TEST_F(PtyRunTest, AnEditorAndAPagerWorkAsInATerminal) {
    const std::string vim = FindProgram("vim");
    if (vim.empty()) GTEST_SKIP() << "no vim on this machine";
    const std::string file = dir_ / "note.txt";
    WriteFile(file, "first\n");
    term_.PrintLine("C:\\>EDIT NOTE.TXT");
    TypingInput input;
    std::vector<KeyPress> insert = {{{}, pc::scan::kDown, 0}, {{}, pc::scan::kEnd, 0}};
    for (const KeyPress& k : Typed("ohello")) insert.push_back(k);
    input.groups = {insert,          {{{}, pc::scan::kEsc, 0x1B}}, {{{}, pc::scan::kUp, 0}},
                    Typed("Atop\r"), {{{}, pc::scan::kEsc, 0x1B}}, Typed(":wq\r")};
    loader::ProgramEnd end =
        term_.Run(vim, {"vim", "-u", "NONE", "-i", "NONE", "-N", file}, dir_.path(), input);
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
    EXPECT_EQ(spine_test::ReadFile(file), "firsttop\n\nhello\n");
    EXPECT_EQ(Row(0), "C:\\>EDIT NOTE.TXT") << "the screen from before the editor is back\n"
                                            << Screen();
}

// An interactive shell: line editing and the history on the arrow keys.
TEST_F(PtyRunTest, AnInteractiveShellWithLineEditing) {
    const std::string bash = FindProgram("bash");
    if (bash.empty()) GTEST_SKIP() << "no bash on this machine";
    TypingInput input;
    std::vector<KeyPress> again = {
        {{}, pc::scan::kUp, 0}, {{}, pc::scan::kLeft, 0}, {{}, pc::scan::kBackspace, 0x08}};
    for (const KeyPress& k : Typed("X\r")) again.push_back(k);
    input.groups = {Typed("echo one\r"), again, Typed("exit 3\r")};
    // Each line is typed at a fresh prompt: the one after the answer to the
    // line before.
    input.ready = [](std::size_t typed) {
        std::size_t prompts = 0;
        for (int r = 0; r < 25; ++r) prompts += Row(r).rfind("$", 0) == 0 ? 1 : 0;
        return prompts == typed + 1 && Row(Cursor() >> 8) == "$" && (Cursor() & 0xFF) == 2;
    };
    setenv("PS1", "$ ", 1);
    loader::ProgramEnd end =
        term_.Run(bash, {"bash", "--norc", "--noprofile", "-i"}, dir_.path(), input);
    unsetenv("PS1");
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 3) << end.status;
    std::string screen = Screen();
    EXPECT_NE(screen.find("$ echo one\none\n$ echo oXe\noXe\n$ exit 3"), std::string::npos)
        << screen;
}

// The mouse over what a program left on the screen: a double click selects
// a word, a drag the cells under it, a triple click the line; once the
// program asked for mouse reports only Shift+drag selects.
TEST_F(PtyRunTest, TheMouseSelectsWhatTheProgramPrinted) {
    ASSERT_TRUE(Sh("printf 'hello big world\\nsecond line'").started);
    auto select = [&](int row, int col, int clicks, int to_col, uint8_t mods = 0) {
        term_.MouseButton(1, true, row, col, mods, clicks);
        term_.MouseMotion(row, to_col, mods, 1);
        return term_.MouseButton(1, false, row, to_col, mods, clicks).selected;
    };
    EXPECT_EQ(select(0, 7, 2, 7), "big");
    EXPECT_EQ(select(0, 2, 1, 9), "llo big ");
    EXPECT_EQ(select(1, 3, 3, 3), "second line");
    EXPECT_EQ(term_.SelectionText(), "second line") << "kept for the clipboard";
    EXPECT_EQ(select(0, 4, 1, 4), "") << "a click alone selects nothing";
    EXPECT_TRUE(term_.MouseButton(2, true, 0, 0, 0, 1).paste_primary);

    ASSERT_TRUE(Sh("printf '\\033[?1000h'").started);
    EXPECT_EQ(select(0, 7, 2, 7), "") << "the clicks are the program's";
    EXPECT_EQ(select(0, 7, 2, 7, pc::host_mod::kShift), "big") << "Shift selects";
    EXPECT_FALSE(term_.MouseButton(2, true, 0, 0, 0, 1).paste_primary);
}

}  // namespace
