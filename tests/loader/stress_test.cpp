// The built loader under stress: signals from the terminal and from outside,
// a menu that dies, and many launch cycles of the real menu in a row.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actions/entries.h"
#include "platform/devices/machine.h"
#include "tests/core/spine_support.h"
#include "tests/loader/loader_run.h"

namespace {

using spine_test::Exists;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;
using Clock = std::chrono::steady_clock;
using namespace loader_test;

// The loader with the stand-in menu, which follows STANDIN.TXT.
class LoaderStressSignalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/dorvek", home_ / "dorvek");
        spine_test::CopyFile(DORVEK_STANDIN_MENU, home_ / "DV0594.EXE");
        home_dos_ = spine_test::DosDir(home_.path());
    }
    void Plan(const std::vector<std::string>& steps) {
        std::string text;
        for (const std::string& s : steps) text += s + "\n";
        WriteFile(home_ / "STANDIN.TXT", text);
        std::remove((home_ / "STANDIN.LOG").c_str());
    }
    std::vector<std::string> Starts() { return Lines(ReadFile(home_ / "STANDIN.LOG")); }
    // A batch file in the home directory, run through the command processor.
    std::string RunBatch(const std::string& name, const std::string& body) {
        WriteFile(home_ / name, "d=\"$(dirname \"$0\")\"\n" + body);
        return "RUN |C:\\BIN\\SH|/C " + home_dos_ + name;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> Env() {
        return {{"DORVEK_VIDEO", "headless"},    {"DORVEK_LOWMEM_FD", std::nullopt},
                {"DORVEK_SCRIPT", std::nullopt}, {"DORVEK_DRIVE_C", std::nullopt},
                {"COMSPEC", "C:\\BIN\\SH"},      {"SHELL", "/bin/sh"}};
    }

    TempDir home_;
    std::string home_dos_;
};

// Ctrl-C in the terminal that started the loader reaches that terminal's
// foreground group: the loader takes no notice, and the command, which runs
// in a session of its own on Dorvek's terminal, does not get it either (its
// Ctrl-C is the key typed into Dorvek's screen).
TEST_F(LoaderStressSignalTest, InterruptToTheWholeGroupSparesTheLoaderAndTheCommand) {
    struct Case {
        const char* name;
        const char* body;
        bool done;          // the command went on to its end
        const char* ended;  // how the DOS screen says it ended
    };
    const Case cases[] = {
        {"ignoring", "trap '' INT\necho x > \"$d/started\"\nsleep 1\necho x > \"$d/done\"\n", true,
         "ended with exit status 0"},
        {"default", "echo x > \"$d/started\"\nsleep 1\necho x > \"$d/done\"\n", true,
         "ended with exit status 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((home_ / "started").c_str());
        std::remove((home_ / "done").c_str());
        Plan({RunBatch("INT.BAT", c.body), "QUIT"});
        GroupRun run({home_ / "dorvek"}, home_.path(), Env());
        ASSERT_TRUE(WaitForFile(home_ / "started", std::chrono::seconds(10)));
        kill(-run.pid(), SIGINT);
        EXPECT_EQ(run.Wait(std::chrono::seconds(15)), 0) << run.Err();
        EXPECT_EQ(Exists(home_ / "done"), c.done);
        std::vector<std::string> starts = Starts();
        ASSERT_EQ(starts.size(), 2u) << "the menu came back once";
        EXPECT_TRUE(Contains(starts[1], "ARG 0 ")) << starts[1];
        EXPECT_TRUE(Contains(starts[1], c.ended)) << starts[1];
    }
}

// SIGTERM ends the loader and everything its command started, also a
// program that the batch file's shell runs as its own child.
TEST_F(LoaderStressSignalTest, TermEndsTheCommandAndItsChildrenWithNoOrphan) {
    Plan({RunBatch("LONG.BAT",
                   "sh -c 'echo $$ > \"$0/sleep.pid\"; exec sleep 30' \"$d\"\n"
                   "echo x > \"$d/after\"\n"),
          "QUIT"});
    GroupRun run({home_ / "dorvek"}, home_.path(), Env());
    ASSERT_TRUE(WaitForFile(home_ / "sleep.pid", std::chrono::seconds(10)));
    pid_t sleeper = std::atoi(ReadFile(home_ / "sleep.pid").c_str());
    ASSERT_GT(sleeper, 0);
    auto start = Clock::now();
    kill(run.pid(), SIGTERM);  // to the loader alone, as a service manager does
    EXPECT_EQ(run.Wait(std::chrono::seconds(10)), 128 + SIGTERM) << run.Err();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(GoneWithin(sleeper, std::chrono::seconds(2)))
        << "the command's own child outlived the loader";
    EXPECT_FALSE(Exists(home_ / "after"));
    EXPECT_TRUE(Contains(run.Err(), "stopped by signal 15")) << run.Err();
    EXPECT_EQ(Starts().size(), 1u);
}

// A program that a command leaves running in the background comes to the
// loader when its shell ends; when it ends, the loader reaps it at once, also
// while the next command runs.
TEST_F(LoaderStressSignalTest, BackgroundProgramsOfACommandLeaveNoZombie) {
    Plan({RunBatch("BG.BAT", "sleep 0.2 &\necho $! > \"$d/bg.pid\"\n"),
          RunBatch("LATER.BAT",
                   "sleep 1\n"
                   "for k in $(cat /proc/$PPID/task/$PPID/children); do\n"
                   "  [ $k = $$ ] || echo \"$k $(cut -d' ' -f3 /proc/$k/stat)\"\n"
                   "done > \"$d/kids\"\n"),
          "QUIT"});
    GroupRun run({home_ / "dorvek"}, home_.path(), Env());
    EXPECT_EQ(run.Wait(std::chrono::seconds(15)), 0) << run.Err();
    ASSERT_FALSE(ReadFile(home_ / "bg.pid").empty());
    EXPECT_TRUE(Exists(home_ / "kids"));
    EXPECT_EQ(ReadFile(home_ / "kids"), "") << "children of the loader besides the command";
    EXPECT_EQ(Starts().size(), 3u);
}

// The loader with the real menu, headless, driven by a script.
class LoaderStressMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Drive C: is the host's root for the menu (DORVEK_DRIVE_C is unset).
        std::string bat = loader_test::DriveCPath(home_ / "QUICK.BAT");
        ASSERT_LE(bat.size(), 70u) << "the temporary directory's path is too long for an entry";
        loader_test::MakeMenuHome(home_.path(), {{"Quick", bat}});
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> Env() {
        return {{"DORVEK_VIDEO", "headless"},        {"DORVEK_LOWMEM_FD", std::nullopt},
                {"DORVEK_SCRIPT", home_ / "script"}, {"DORVEK_DRIVE_C", std::nullopt},
                {"COMSPEC", std::nullopt},           {"SHELL", "/bin/sh"}};
    }

    TempDir home_;
};

// A menu that dies on a signal stops the loader at once: no restart loop, a
// message that says what happened, and the entries file as it was.
TEST_F(LoaderStressMenuTest, MenuKilledBySignalStopsTheLoader) {
    struct Case {
        int sig;
        bool group;  // to the whole group, as the terminal sends Ctrl-C and Ctrl-\ .
    };
    const Case cases[] = {{SIGKILL, false}, {SIGABRT, false}, {SIGTERM, false}, {SIGINT, true}};
    const std::string entries = ReadFile(home_ / "DORVEK.DAT");
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        WriteFile(home_ / "script", "wait 20000\n");
        GroupRun run({home_ / "dorvek"}, home_.path(), Env());
        std::vector<pid_t> menu;
        for (int i = 0; i < 500 && menu.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            menu = Children(run.pid());
        }
        ASSERT_EQ(menu.size(), 1u);
        // Give the menu time to reach its script's wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(c.group ? -run.pid() : menu[0], c.sig);
        auto start = Clock::now();
        EXPECT_EQ(run.Wait(std::chrono::seconds(10)), 1) << run.Err();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "no restart loop";
        EXPECT_TRUE(Contains(run.Err(), "the menu was ended by signal " + std::to_string(c.sig)))
            << run.Err();
        EXPECT_TRUE(GoneWithin(menu[0], std::chrono::seconds(1)));
        EXPECT_EQ(ReadFile(home_ / "DORVEK.DAT"), entries);
    }
}

// Many launches in a row: each cycle chooses entry a, whose batch file ends at
// once and reports the loader's descriptors and memory and its own
// descriptors. Nothing may grow, nothing may leak into the command, and the
// files are as they were at the end.
TEST_F(LoaderStressMenuTest, TwoHundredLaunchCyclesLeakNothing) {
    constexpr int kCycles = 200;
    // Each report comes from a program of its own, whose output the shell
    // redirects in the program's process only: the shell's own descriptors
    // are listed with nothing of the report among them (a pipeline would
    // hold a pipe in the shell while find looks). The command's terminal is
    // a new pseudo-terminal each time, whose number may differ; its parent
    // is the session keeper of that terminal, a child of the loader.
    WriteFile(home_ / "QUICK.BAT",
              "d=\"$(dirname \"$0\")\"\n"
              "loader=$(awk '{print $4}' /proc/$PPID/stat)\n"
              "find /proc/$$/fd -mindepth 1 -printf '%f>%l ' >> \"$d/own.log\"\n"
              "find /proc/$loader/fd -mindepth 1 -printf '%f>%l ' >> \"$d/loader.log\"\n"
              "awk '/^VmRSS/ {print $2}' /proc/$loader/status >> \"$d/rss.log\"\n"
              "echo >> \"$d/own.log\"\n"
              "echo >> \"$d/loader.log\"\n"
              "echo $loader >> \"$d/parent.log\"\n");
    // The first start shows the intro, which takes a key; the main screen
    // swallows Enter. With Verify on, "y" answers the question before each run.
    std::string script = "key enter\n";
    for (int i = 0; i < kCycles; ++i) script += "key a\nkey y\n";
    script += "key alt+x\nkey y\n";
    WriteFile(home_ / "script", script);
    const std::string entries = ReadFile(home_ / "DORVEK.DAT");
    const std::string menu = ReadFile(home_ / "DV0594.EXE");

    auto start = Clock::now();
    GroupRun run({home_ / "dorvek"}, home_.path(), Env());
    int code = run.Wait(std::chrono::seconds(150));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(code, 0) << run.Err();
    std::vector<std::string> own = Lines(ReadFile(home_ / "own.log"));
    // Each command runs on a new pseudo-terminal, whose number depends on
    // what else on the machine holds one at that moment.
    for (std::string& line : own) {
        constexpr std::string_view kPts = "/dev/pts/";
        std::string masked;
        std::size_t from = 0;
        for (std::size_t at = line.find(kPts); at != std::string::npos;
             at = line.find(kPts, from)) {
            std::size_t end = at + kPts.size();
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
            masked.append(line, from, at + kPts.size() - from).append("N");
            from = end;
        }
        line = masked.append(line, from);
    }
    std::vector<std::string> fds = Lines(ReadFile(home_ / "loader.log"));
    // The pipe of the keeper's report and the sockets of the next menu,
    // which waits beside the command, are new in each cycle: their numbers
    // differ, not the descriptors.
    for (std::string& line : fds) {
        for (std::string_view kind : {"pipe:[", "socket:["}) {
            for (std::size_t at = line.find(kind); at != std::string::npos;
                 at = line.find(kind, at + 1)) {
                const std::size_t digits = at + kind.size();
                line.replace(digits, line.find(']', digits) - digits, "N");
            }
        }
    }
    std::vector<std::string> rss = Lines(ReadFile(home_ / "rss.log"));
    std::vector<std::string> parent = Lines(ReadFile(home_ / "parent.log"));
    ASSERT_EQ(parent.size(), static_cast<std::size_t>(kCycles)) << run.Err();
    ASSERT_EQ(own.size(), parent.size());
    ASSERT_EQ(fds.size(), parent.size());
    ASSERT_EQ(rss.size(), parent.size());
    EXPECT_EQ(parent[0], std::to_string(run.pid()))
        << "the loader's session keeper runs the batch file";
    EXPECT_TRUE(Contains(fds[0], "memfd:dorvek-lowmem")) << fds[0];
    EXPECT_EQ(fds.back(), fds[0]) << "the loader's descriptors after the last cycle";
    EXPECT_FALSE(Contains(own[0], "memfd")) << "low memory stays with the loader: " << own[0];
    EXPECT_EQ(own.back(), own[0]) << "the command's descriptors in the last cycle";
    const long rss10 = std::atol(rss[9].c_str()), rssLast = std::atol(rss.back().c_str());
    ASSERT_GT(rss10, 0);
#ifndef __SANITIZE_ADDRESS__
    // Under the address sanitizer freed memory waits in its quarantine, so
    // the resident size grows without a leak; the leak checker covers that build.
    EXPECT_LE(rssLast, rss10 + 64) << "the loader's memory grows";
#endif
    EXPECT_EQ(ReadFile(home_ / "DORVEK.DAT"), entries);
    EXPECT_EQ(ReadFile(home_ / "DV0594.EXE"), menu);
    EXPECT_FALSE(Exists(home_ / "DORVEK.BAK"));
    std::printf(
        "[ figures  ] %d cycles in %.1f s (%.0f ms each); loader fds %s; RSS %ld kB at "
        "cycle 10, %ld kB at cycle %d\n",
        kCycles, seconds, seconds * 1000 / kCycles, fds.back().c_str(), rss10, rssLast, kCycles);
}

}  // namespace
