// The command's process on its pseudo-terminal: the terminal and
// environment it gets, the DOS codes of start failures, and its end, which
// the loader waits for and which leaves what it started in the background
// running.
#include "loader/pty_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "loader/terminal.h"
#include "tests/core/spine_support.h"
#include "tests/loader/loader_run.h"
#include "tests/loader/terminal_fixtures.h"
#include "tests/loader/text_screen.h"

namespace {

using spine_test::WriteFile;
using terminal_test::PtyRunTest;
using text_screen::Row;

TEST_F(PtyRunTest, ATerminalOf80By25WithTheEnvironmentKept) {
    setenv("DORVEK_TEST_KEPT", "kept", 1);
    setenv("COLUMNS", "132", 1);
    loader::ProgramEnd end =
        Sh("echo \"$TERM\"; stty size; echo \"${DORVEK_TEST_KEPT}${COLUMNS}\"; pwd; "
           "test -t 0 && test -t 1 && echo tty; find /proc/$$/fd -mindepth 1 -printf '%f '");
    unsetenv("DORVEK_TEST_KEPT");
    unsetenv("COLUMNS");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "xterm-256color") << Screen();
    EXPECT_EQ(Row(1), "25 80");
    EXPECT_EQ(Row(2), "kept");
    EXPECT_EQ(Row(3), dir_.path());
    EXPECT_EQ(Row(4), "tty");
    EXPECT_EQ(Row(5), "0 1 2") << "nothing of the loader's reaches the program";
}

TEST_F(PtyRunTest, ProgramsAreToldTheBackgroundIsDark) {
    setenv("COLORFGBG", "0;15", 1);
    loader::ProgramEnd end = Sh("echo \"bg:$COLORFGBG\"");
    unsetenv("COLORFGBG");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "bg:7;0") << Screen();
}

TEST_F(PtyRunTest, StartFailuresGiveDosCodes) {
    WriteFile(dir_ / "data", "not a program", 0644);
    WriteFile(dir_ / "junk", "\x01\x02\x03", 0755);
    struct Case {
        std::string program;
        std::string dir;
        uint16_t code;
    };
    const Case cases[] = {
        {dir_ / "missing", "", 2}, {dir_ / "nodir/x", "", 3},     {dir_ / "data", "", 5},
        {dir_ / "junk", "", 11},   {"/bin/sh", dir_ / "gone", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        loader::HeadlessInput headless;
        loader::ProgramEnd end = term_.Run(c.program, {c.program}, c.dir, headless);
        EXPECT_FALSE(end.started);
        EXPECT_EQ(end.error, c.code);
        EXPECT_FALSE(term_.ProgramRunning());
    }
}

TEST_F(PtyRunTest, AProgramThatClosesItsTerminalEarlyIsStillWaitedFor) {
    loader::ProgramEnd end = Sh("echo bye; exec </dev/null >/dev/null 2>&1; sleep 1; exit 5");
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 5) << end.status;
    EXPECT_EQ(Row(0), "bye");
}

// A program that a command starts in the background lives on after the
// command and its terminal are gone: the loader's terminal does not hang it up.
TEST_F(PtyRunTest, ABackgroundProgramOutlivesTheCommand) {
    loader::ProgramEnd end = Sh("sleep 5 & echo $! > pid; echo started");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "started");
    pid_t pid = std::stoi(spine_test::ReadFile(dir_ / "pid"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string stat = spine_test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    ASSERT_NE(close, std::string::npos) << "the background program is gone";
    EXPECT_EQ(stat.substr(close + 2, 1), "S") << "it still sleeps: " << stat;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The end the run gives is the program's: its exit status, or the signal it
// died of, as the keeper reports it. A keeper killed before it could report
// ends the run all the same, with its own end.
TEST_F(PtyRunTest, TheRunEndsAsTheProgramOrAKilledKeeperDid) {
    struct Case {
        const char* script;
        bool signalled;
        int code;
    };
    const Case cases[] = {
        {"exit 6", false, 6},
        {"kill -TERM $$", true, SIGTERM},
        {"echo $$ > left; kill -KILL $PPID; sleep 5", true, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        loader::ProgramEnd end = Sh(c.script);
        ASSERT_TRUE(end.started);
        if (c.signalled) {
            EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == c.code) << end.status;
        } else {
            EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == c.code) << end.status;
        }
    }
    const std::string left = spine_test::ReadFile(dir_ / "left");
    if (!left.empty()) kill(std::stoi(left), SIGKILL);
}

// The keeper forked ahead while nothing runs (Terminal::PrepareProgram)
// starts the program as a keeper forked at the start does: the same
// terminal, environment, directory and descriptors, nothing on the screen
// when the output is not shown, the same DOS codes when it cannot start, and
// the same end. Each case runs both ways and is compared.
TEST_F(PtyRunTest, AKeeperForkedAheadStartsTheProgramAsOneForkedThenDoes) {
    setenv("DORVEK_TEST_KEPT", "kept", 1);
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string dir;
        bool show_output;
    };
    const std::string facts =
        "echo \"$TERM ${DORVEK_TEST_KEPT}\"; stty size; pwd; test -t 0 && echo tty; "
        "find /proc/$$/fd -mindepth 1 -printf '%f '; echo; echo \"$@\"; exit 4";
    const Case cases[] = {
        {"/bin/sh", {"sh", "-c", facts, "sh", "one", "two words"}, dir_.path(), true},
        {"/bin/sh", {"sh", "-c", "echo hidden; exit 2"}, dir_.path(), false},
        {"/bin/sh", {"sh", "-c", "pwd"}, "", true},
        {dir_ / "missing", {"missing"}, "", true},
        {"/bin/sh", {"sh", "-c", "true"}, dir_ / "gone", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::string screens[2];
        loader::ProgramEnd ends[2];
        for (int ahead = 0; ahead < 2; ++ahead) {
            term_.Restore();
            term_.Print("\x1b[2J\x1b[H");
            if (ahead) term_.PrepareProgram();
            loader::HeadlessInput headless;
            ends[ahead] = term_.Run(c.program, c.args, c.dir, headless, {}, c.show_output);
            screens[ahead] = Screen();
        }
        EXPECT_EQ(screens[1], screens[0]);
        EXPECT_EQ(ends[1].started, ends[0].started);
        EXPECT_EQ(ends[1].error, ends[0].error);
        EXPECT_EQ(ends[1].status, ends[0].status);
    }
    unsetenv("DORVEK_TEST_KEPT");
}

// A keeper forked ahead that never gets a program ends with the terminal,
// and is waited for: nothing of it is left, not even a zombie.
TEST(PtyProgramAhead, AKeeperThatRunsNothingEndsWithItsTerminal) {
    using loader_test::Children;
    std::vector<pid_t> before = Children(getpid());
    pid_t keeper = 0;
    {
        loader::Terminal term;
        term.PrepareProgram();
        term.PrepareProgram();  // one is made, not two
        std::vector<pid_t> now = Children(getpid());
        ASSERT_EQ(now.size(), before.size() + 1);
        keeper = now.back();
    }
    EXPECT_EQ(kill(keeper, 0), -1) << "the keeper is still there";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(Children(getpid()), before);
}

}  // namespace
