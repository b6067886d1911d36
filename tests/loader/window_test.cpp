// The loader's window under a virtual X server (Xvfb, started here): one
// window, titled "Dorvek" with class `dorvek`, that stays the same window
// while a program runs and after the menu comes back, and shows DOSBox's
// picture inside it. Skipped when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/shot_text.h"
#include "tests/loader/loader_run.h"

// Xlib defines None, Bool and Status as macros: after every other header.
#include <X11/Xlib.h>

namespace {

using namespace loader_test;

bool Installed(const char* tool) {
    const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The first of `tools` that is not installed; empty when all are.
std::string FirstMissing(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (!Installed(tool)) return tool;
    return {};
}

// Every test here drives a window on an X server of its own with xdotool:
// it is skipped unless Xvfb, xdotool and the other tools it names are there.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): GTEST_SKIP returns from the test itself.
#define SKIP_UNLESS_INSTALLED(...)                                                  \
    if (const std::string missing = FirstMissing({"Xvfb", "xdotool", __VA_ARGS__}); \
        !missing.empty())                                                           \
    GTEST_SKIP() << missing << " is not installed (tools/dev.sh installs the tests' tools)"

std::string Output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// An X server of its own on a display number no other test run takes.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        // Xvfb picks a display number nobody holds and writes it to the
        // pipe (-displayfd): tests that run side by side, or a server of
        // another session, never share one.
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1 &&
               read(fds[0], &c, 1) == 1) {
            number += c;
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
            number.pop_back();
        if (pid_ < 0 || number.empty()) return;
        number_ = std::atoi(number.c_str());
        name_ = ":" + number;
        ready_ = true;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

  private:
    int number_ = 0;
    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A loader session in the window of `x`, with the script home/script.
std::vector<std::pair<std::string, std::optional<std::string>>> WindowSession(
    const VirtualDisplay& x, const TempDir& home) {
    return {
        {"DISPLAY", x.name()},
        {"DORVEK_VIDEO", std::nullopt},
        {"DORVEK_SCRIPT", home / "script"},
        {"DORVEK_LOWMEM_FD", std::nullopt},
        {"DORVEK_DISPLAY_FD", std::nullopt},
        {"DORVEK_DRIVE_C", std::nullopt},
        {"DORVEK_SCALE", "1"},
        {"COMSPEC", std::nullopt},
        {"SHELL", "/bin/sh"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"LSAN_OPTIONS", "suppressions=" DORVEK_SOURCE_DIR "/tests/loader/third_party_leaks.supp"}};
}

// A menu home whose entry a runs the batch file `file`, and the session
// script home/script.
void HomeWithOneEntry(const TempDir& home, const std::string& name, const std::string& file,
                      const std::string& batch, const std::string& script) {
    const std::string bat = DriveCPath(home / file);
    ASSERT_LE(bat.size(), 70u);
    MakeMenuHome(home.path(), {{name, bat}});
    WriteFile(home / file, batch);
    WriteFile(home / "script", script);
}

bool WaitForFile(const std::string& path, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until && !spine_test::Exists(path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return spine_test::Exists(path);
}

// Entry a's program `program` runs in a window on `x` (its directory in $d;
// it writes "started" there once it reads its terminal and what it read to
// "typed"); `once_started` runs then, and each of `keys` (an xdotool command
// and its arguments: "key Return") goes to the window as a person types.
// What the program wrote to "typed", after the session ended as the menu's
// script ends it.
std::string TypedInWindow(const VirtualDisplay& x, const std::string& program,
                          const std::vector<std::string>& keys,
                          const std::function<void()>& once_started = {}) {
    TempDir home;
    HomeWithOneEntry(home, "Read", "READ.BAT", "d=\"$(dirname \"$0\")\"\n" + program,
                     "key enter\nkey a\nkey y\nwait 4000\nkey alt+x\nkey y\n");
    GroupRun run({home / "dorvek"}, home.path(), WindowSession(x, home));
    if (!WaitForFile(home / "started", std::chrono::seconds(20))) {
        ADD_FAILURE() << "the program did not start: " << run.Err();
        return {};
    }
    if (once_started) once_started();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string xdo = "DISPLAY=" + x.name() + " xdotool ";
    const std::string window = Output(xdo + "search --class dorvek");
    for (const std::string& command : keys) {
        const std::size_t verb = command.find(' ');
        EXPECT_EQ(std::system(
                      (xdo + command.substr(0, verb) + " --window " + window + command.substr(verb))
                          .c_str()),
                  0)
            << command;
    }
    // The file is made before the program has read what it writes there:
    // it is whole once the session ended.
    WaitForFile(home / "typed", std::chrono::seconds(10));
    EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 0) << run.Err();
    return spine_test::ReadFile(home / "typed");
}

TEST(LoaderWindow, OneWindowStaysThroughALaunch) {
    SKIP_UNLESS_INSTALLED();
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    TempDir home;
    // The program keeps writing, so the script's commands after the launch
    // wait for the menu to come back.
    HomeWithOneEntry(home, "Slow", "SLOW.BAT",
                     "env > \"$(dirname \"$0\")/environment\"\n"
                     "echo x > \"$(dirname \"$0\")/started\"\n"
                     "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do\n"
                     "  echo $i; sleep 0.05\ndone\n"
                     "echo x > \"$(dirname \"$0\")/done\"\n",
                     "key enter\nkey a\nkey y\nwait 2500\nkey alt+x\nkey y\n");
    GroupRun run({home / "dorvek"}, home.path(), WindowSession(x, home));
    const std::string search = "DISPLAY=" + x.name() + " xdotool search --class dorvek 2>/dev/null";
    std::set<std::string> seen;
    std::string during, after;
    auto until = Clock::now() + std::chrono::seconds(40);
    while (Clock::now() < until && !spine_test::Exists(home / "done")) {
        const std::string ids = Output(search);
        if (!ids.empty()) seen.insert(ids);
        if (during.empty() && spine_test::Exists(home / "started")) during = ids;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The menu comes back after the program: the same window shows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    after = Output(search);
    const std::string title = Output("DISPLAY=" + x.name() + " xdotool getwindowname " + after);
    EXPECT_EQ(run.Wait(std::chrono::seconds(40)), 0) << run.Err();

    EXPECT_FALSE(during.empty()) << "a window while the program ran";
    EXPECT_EQ(during, after) << "the window of the program is the menu's";
    EXPECT_EQ(seen.size(), 1u) << "one window for the whole session";
    EXPECT_EQ(title, "Dorvek");
    // What the window set for SDL's start is not the program's.
    const std::string env = spine_test::ReadFile(home / "environment");
    EXPECT_NE(env.find("DORVEK_SCALE=1"), std::string::npos) << env;
    EXPECT_EQ(env.find("SDL_VIDEO_X11_WMCLASS="), std::string::npos) << env;
    EXPECT_EQ(env.find("XCOMPOSECACHE="), std::string::npos) << env;
    EXPECT_EQ(env.find("DBUS_SESSION_BUS_ADDRESS=disabled:"), std::string::npos) << env;
}

// The title names the entry whose program runs, and is the menu's again once
// the program has ended.
TEST(LoaderWindow, TheTitleNamesTheRunningEntry) {
    SKIP_UNLESS_INSTALLED();
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    TempDir home;
    HomeWithOneEntry(home, "Sleepy Tool", "SLEEPY.BAT",
                     "d=\"$(dirname \"$0\")\"\n"
                     ": > \"$d/started\"\n"
                     "sleep 2\n"
                     ": > \"$d/done\"\n",
                     "key enter\nkey a\nkey y\n");
    GroupRun run({home / "dorvek"}, home.path(), WindowSession(x, home));
    ASSERT_TRUE(WaitForFile(home / "started", std::chrono::seconds(20))) << run.Err();
    const std::string xdo = "DISPLAY=" + x.name() + " xdotool ";
    const std::string window = Output(xdo + "search --class dorvek");
    ASSERT_FALSE(window.empty());
    // Reads the title until it is `want` or `limit` has passed.
    auto title_becomes = [&](const std::string& want, std::chrono::seconds limit) {
        std::string title;
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            title = Output(xdo + "getwindowname " + window);
            if (title == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return title;
    };
    EXPECT_EQ(title_becomes("Sleepy Tool - Dorvek", std::chrono::seconds(1)),
              "Sleepy Tool - Dorvek");
    EXPECT_FALSE(spine_test::Exists(home / "done")) << "read while the program ran";
    ASSERT_TRUE(WaitForFile(home / "done", std::chrono::seconds(20))) << run.Err();
    EXPECT_EQ(title_becomes("Dorvek", std::chrono::seconds(10)), "Dorvek");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(std::system((xdo + "key --window " + window + " alt+x").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(std::system((xdo + "key --window " + window + " y").c_str()), 0);
    EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 0) << run.Err();
}

// The id of the loader's window once it is visible (polled every 5 ms for
// 5 s); empty when none showed.
std::string VisibleWindow(const VirtualDisplay& x) {
    std::string window;
    for (int i = 0; i < 1000 && window.empty(); ++i) {
        window = Output("DISPLAY=" + x.name() +
                        " xdotool search --onlyvisible --class dorvek 2>/dev/null");
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return window;
}

// The shot of the script "wait 600, shot first.png" in a fresh start, after
// `act` (xdotool's commands on the window, nothing when empty) came the
// moment the window was visible.
shot_text::Picture FreshStartShot(const VirtualDisplay& x, const TempDir& home,
                                  const std::string& act) {
    const std::string xdo = "DISPLAY=" + x.name() + " xdotool ";
    std::remove((home / "first.png").c_str());
    GroupRun run({home / "dorvek"}, home.path(), WindowSession(x, home));
    const std::string window = VisibleWindow(x);
    EXPECT_FALSE(window.empty()) << run.Err();
    if (!act.empty() && !window.empty()) {
        EXPECT_EQ(std::system((xdo + "mousemove --window " + window + " 320 240 " + act).c_str()),
                  0);
    }
    EXPECT_TRUE(WaitForFile(home / "first.png", std::chrono::seconds(20))) << run.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return shot_text::Load(home / "first.png");
}

// The home FreshStartShot starts in, and its shot when nothing came: the intro.
shot_text::Picture IntroShot(const VirtualDisplay& x, const TempDir& home) {
    HomeWithOneEntry(home, "Nothing", "NOTHING.BAT", "exit 0\n", "wait 600\nshot first.png\n");
    return FreshStartShot(x, home, "");
}

// Of `starts` fresh starts in IntroShot's home, how many lost `act`: their
// shot is still the intro.
int FreshStartsThatLost(const VirtualDisplay& x, const TempDir& home, const std::string& act,
                        int starts, const shot_text::Picture& intro) {
    int lost = 0;
    for (int start = 0; start < starts; ++start) {
        SCOPED_TRACE(act + ", start " + std::to_string(start));
        if (FreshStartShot(x, home, act).rgb == intro.rgb) ++lost;
    }
    return lost;
}

// The first click in a fresh window, made the moment the window shows, with
// no pause between press and release, puts the intro away: neither the
// window's focus arriving with it nor the menu's start, which resets the
// mouse driver, loses it. The shot of the script is taken after it.
TEST(LoaderWindow, StressFirstClickInFiftyFreshWindows) {
    SKIP_UNLESS_INSTALLED();
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    TempDir home;
    const shot_text::Picture intro = IntroShot(x, home);
    ASSERT_EQ(intro.width, 640) << "the intro, as no click put it away";
    EXPECT_EQ(FreshStartsThatLost(x, home, "click 1", 50, intro), 0)
        << "fresh windows whose first click was lost, of 50";
}

// The window shows its first picture before SDL has started and SDL takes
// it over later: a key typed (through the X server, as a person types it)
// the moment the window is visible still reaches the menu and puts the
// intro away, and so does a click.
TEST(LoaderWindow, WhatComesTheMomentTheWindowShowsIsNotLost) {
    SKIP_UNLESS_INSTALLED();
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    TempDir home;
    const shot_text::Picture intro = IntroShot(x, home);
    ASSERT_EQ(intro.width, 640) << "the intro, as nothing put it away";
    for (const char* act : {"key space", "click 1"})
        EXPECT_EQ(FreshStartsThatLost(x, home, act, 5, intro), 0)
            << act << ": fresh windows that lost it, of 5";
}

// Alt+Enter twice brings the window back from full screen as it was: one
// whose size the desktop may change, with no size pinned in its hints
// (SDL pins the size of a window it did not make unless told otherwise).
TEST(LoaderWindow, BackFromFullScreenTheWindowTakesAnySize) {
    SKIP_UNLESS_INSTALLED("xprop");
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    TempDir home;
    HomeWithOneEntry(home, "Nothing", "NOTHING.BAT", "exit 0\n", "key enter\n");
    GroupRun run({home / "dorvek"}, home.path(), WindowSession(x, home));
    const std::string xdo = "DISPLAY=" + x.name() + " xdotool ";
    const std::string window = VisibleWindow(x);
    ASSERT_FALSE(window.empty()) << run.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(std::system((xdo + "key --window " + window + " alt+Return").c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const std::string hints =
        Output("xprop -display " + x.name() + " -id " + window + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("WM_NORMAL_HINTS"), std::string::npos) << hints;
    // No largest size, or one beyond any screen.
    int max_w = 1 << 30, max_h = 1 << 30;
    if (const size_t at = hints.find("maximum size:"); at != std::string::npos) {
        EXPECT_EQ(std::sscanf(hints.c_str() + at, "maximum size: %d by %d", &max_w, &max_h), 2);
    }
    EXPECT_GT(max_w, 1600) << hints;
    EXPECT_GT(max_h, 1200) << hints;
    EXPECT_EQ(std::system((xdo + "key --window " + window + " alt+x").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(std::system((xdo + "key --window " + window + " y").c_str()), 0);
    EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 0) << run.Err();
}

// With a layout whose right Alt is AltGr (German), the characters typed with
// it reach a program as they are, while the left Alt is still Alt (an ESC
// before the key in a terminal). Keys come from the X server, as a person's do.
TEST(LoaderWindow, AltGrTypesItsCharactersAndAltStaysAlt) {
    SKIP_UNLESS_INSTALLED("setxkbmap");
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    ASSERT_EQ(std::system(("setxkbmap -display " + x.name() + " de").c_str()), 0);
    // AltGr+Q is "@" and AltGr+< is "|" on this layout.
    EXPECT_EQ(TypedInWindow(x,
                            "echo x > \"$d/started\"\n"
                            "IFS= read -r line\n"
                            "printf '%s' \"$line\" > \"$d/typed\"\n",
                            {"key ISO_Level3_Shift+q ISO_Level3_Shift+less alt+b Return"}),
              "@|\x1b"
              "b");
}

// Keys typed while a program floods its terminal reach it: the window's
// input is taken however busy the output keeps the loader.
TEST(LoaderWindow, KeysReachAProgramWhileItsOutputFloods) {
    SKIP_UNLESS_INSTALLED();
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    // The flood's lines come between the keys' echoes; what the program
    // reads is what was typed.
    EXPECT_EQ(TypedInWindow(x,
                            "yes flood & p=$!\n"
                            "echo x > \"$d/started\"\n"
                            "IFS= read -r line\n"
                            "kill $p\n"
                            "printf '%s' \"$line\" > \"$d/typed\"\n",
                            {"type typed", "key Return"}),
              "typed");
}

// Keys with text, keys without (which wait for text that never comes) and a
// paste, typed in one go, reach the program in the order they were typed.
TEST(LoaderWindow, KeysWithAndWithoutTextAndAPasteKeepTheirOrder) {
    SKIP_UNLESS_INSTALLED("xclip");
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    const auto primary = [&x] {
        ASSERT_EQ(std::system(("printf P | xclip -display " + x.name() +
                               " -selection primary -loops 1 2>/dev/null &")
                                  .c_str()),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    EXPECT_EQ(TypedInWindow(x,
                            "stty raw -echo; echo x > \"$d/started\"\n"
                            "head -c 9 | od -An -tx1 > \"$d/typed\"; stty sane\n",
                            {"key --delay 0 a Left b ctrl+a c shift+Insert d"}, primary),
              " 61 1b 5b 44 62 01 63 50 64\n")
        << "a, Left, b, Ctrl+A, c, the paste, d";
}

// Characters that code page 437 lacks reach a program as they were typed
// (UTF-8): on the Russian layout the keys D and F type Cyrillic ve and a,
// not the Latin letters of the keys' places; Ctrl with a Cyrillic letter is
// the control character of the key's place (Ctrl+F), Alt an ESC before it.
TEST(LoaderWindow, CharactersOfAnyLayoutReachAProgramAsUtf8) {
    SKIP_UNLESS_INSTALLED("setxkbmap");
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    // The layout changes only once the menu has typed its keys.
    const auto russian = [&x] {
        ASSERT_EQ(std::system(("setxkbmap -display " + x.name() + " ru").c_str()), 0);
    };
    EXPECT_EQ(
        TypedInWindow(x,
                      "stty raw -echo; echo x > \"$d/started\"\n"
                      "head -c 8 | od -An -tx1 > \"$d/typed\"; stty sane\n",
                      {"key Cyrillic_ve Cyrillic_a ctrl+Cyrillic_a alt+Cyrillic_ve"}, russian),
        " d0 b2 d0 b0 06 1b d0 b2\n")
        << "ve, a, Ctrl+F, Alt+ve";
}

// A person at the window: Ctrl held down when a program ends and let go
// while the menu is back leaves nothing held for the next program; a drag
// over a word selects it into the primary selection, which the middle
// button pastes. Driven from the X server alone, without a script.
TEST(LoaderWindow, SelectionPasteAndAReleasedCtrlAcrossPrograms) {
    SKIP_UNLESS_INSTALLED("xclip");
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    TempDir home;
    HomeWithOneEntry(home, "Read", "READ.BAT",
                     "d=\"$(dirname \"$0\")\"\n"
                     "if [ ! -e \"$d/first\" ]; then : > \"$d/first\"; cat; exit; fi\n"
                     "printf '\\033[2J\\033[Hhello selection world\\n'\n"
                     ": > \"$d/second\"\n"
                     "IFS= read -r line\n"
                     "printf '%s' \"$line\" > \"$d/typed\"\n",
                     "");
    std::vector<std::pair<std::string, std::optional<std::string>>> env = WindowSession(x, home);
    for (auto& [name, value] : env) {
        if (name == "DORVEK_SCRIPT") value = std::nullopt;
    }
    GroupRun run({home / "dorvek"}, home.path(), env);
    const std::string xdo = "DISPLAY=" + x.name() + " xdotool ";
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
        window = Output(xdo + "search --class dorvek 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(window.empty()) << run.Err();
    auto keys = [&](const std::string& what) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return std::system((xdo + what).c_str()) == 0;
    };
    // The intro, the entry, the question before the run.
    ASSERT_TRUE(keys("key --window " + window + " Return"));
    ASSERT_TRUE(keys("key --window " + window + " a"));
    ASSERT_TRUE(keys("key --window " + window + " y"));
    ASSERT_TRUE(WaitForFile(home / "first", std::chrono::seconds(20))) << run.Err();
    ASSERT_TRUE(keys("keydown --window " + window + " Control_L key --window " + window + " d"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(keys("keyup --window " + window + " Control_L"));
    ASSERT_TRUE(keys("key --window " + window + " a"));
    ASSERT_TRUE(keys("key --window " + window + " y"));
    ASSERT_TRUE(WaitForFile(home / "second", std::chrono::seconds(20))) << run.Err();
    // The top row is y 0 to 19 of the 480-line picture; "hello" is in
    // columns 0 to 4.
    ASSERT_TRUE(keys("mousemove --window " + window + " 2 9 mousedown 1 mousemove --window " +
                     window + " 20 9 mousemove --window " + window + " 37 9 mouseup 1"));
    // The loader takes the drag when it next looks at the window, which on
    // a loaded machine may be a while: the selection is awaited, not assumed.
    std::string primary;
    for (int i = 0; i < 40 && primary != "hello"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        primary = Output("DISPLAY=" + x.name() + " timeout 5 xclip -o -selection primary");
    }
    EXPECT_EQ(primary, "hello");
    ASSERT_TRUE(keys("type --window " + window + " abc"));
    ASSERT_TRUE(keys("click --window " + window + " 2"));
    ASSERT_TRUE(keys("key --window " + window + " Return"));
    WaitForFile(home / "typed", std::chrono::seconds(10));
    EXPECT_EQ(spine_test::ReadFile(home / "typed"), "abchello")
        << "plain letters after the Ctrl let go in the menu, then the paste";
    ASSERT_TRUE(keys("key --window " + window + " alt+x"));
    ASSERT_TRUE(keys("key --window " + window + " y"));
    EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 0) << run.Err();
}

// The window manager's close (WM_DELETE_WINDOW), sent with Xlib from Python
// as a desktop sends it: while a program runs it hangs the program up and
// the menu that comes back asks "Exit Dorvek ?" at once, which "y" answers.
constexpr const char* kCloseWindow =
    "import ctypes, sys\n"
    "x = ctypes.CDLL(\"libX11.so.6\")\n"
    "x.XOpenDisplay.restype = ctypes.c_void_p\n"
    "x.XInternAtom.restype = ctypes.c_ulong\n"
    "x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]\n"
    "class CM(ctypes.Structure):\n"
    "    _fields_ = [(\"type\", ctypes.c_int), (\"serial\", ctypes.c_ulong), (\"send_event\", "
    "ctypes.c_int),\n"
    "                (\"display\", ctypes.c_void_p), (\"window\", ctypes.c_ulong), "
    "(\"message_type\", ctypes.c_ulong),\n"
    "                (\"format\", ctypes.c_int), (\"l\", ctypes.c_long * 5)]\n"
    "class Ev(ctypes.Union):\n"
    "    _fields_ = [(\"cm\", CM), (\"pad\", ctypes.c_long * 24)]\n"
    "d = x.XOpenDisplay(None)\n"
    "w = int(sys.argv[1])\n"
    "e = Ev()\n"
    "e.cm.type = 33  # ClientMessage\n"
    "e.cm.window = w\n"
    "e.cm.message_type = x.XInternAtom(d, b\"WM_PROTOCOLS\", 0)\n"
    "e.cm.format = 32\n"
    "e.cm.l[0] = x.XInternAtom(d, b\"WM_DELETE_WINDOW\", 0)\n"
    "e.cm.l[1] = 0\n"
    "x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, "
    "ctypes.c_void_p]\n"
    "x.XSendEvent(d, w, 0, 0, ctypes.byref(e))\n"
    "x.XFlush.argtypes = [ctypes.c_void_p]\n"
    "x.XFlush(d)\n";

TEST(LoaderWindow, ClosingTheWindowDuringAProgramAsksTheExitQuestion) {
    SKIP_UNLESS_INSTALLED("python3");
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    TempDir home;
    HomeWithOneEntry(home, "Slow", "SLOW.BAT", ": > \"$(dirname \"$0\")/started\"\nsleep 30\n",
                     "key enter\nkey a\nkey y\n");
    WriteFile(home / "close.py", kCloseWindow);
    GroupRun run({home / "dorvek"}, home.path(), WindowSession(x, home));
    ASSERT_TRUE(WaitForFile(home / "started", std::chrono::seconds(20))) << run.Err();
    const std::string window = Output("DISPLAY=" + x.name() + " xdotool search --class dorvek");
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(std::system(
                  ("DISPLAY=" + x.name() + " python3 " + home / "close.py" + " " + window).c_str()),
              0);
    // The menu is back with its question: the session waits for the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Output("DISPLAY=" + x.name() + " xdotool search --class dorvek"), window);
    EXPECT_EQ(
        std::system(("DISPLAY=" + x.name() + " xdotool key --window " + window + " y").c_str()), 0);
    EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 0) << run.Err();
}

// A picture of the X server's whole screen (xwd's format, read here).
struct ScreenShot {
    int width = 0, height = 0;
    // 0xRRGGBB at (x, y); 0 outside the screen.
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        const std::size_t at =
            static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x) * bytes;
        uint32_t p = 0;
        for (int i = 0; i < bytes; ++i) {
            const uint32_t b = static_cast<uint8_t>(data[at + static_cast<std::size_t>(i)]);
            p |= msb_first ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
        }
        return p & 0xFFFFFF;  // the TrueColor masks of Xvfb's 24-bit screen
    }
    std::string data;
    std::size_t line = 0;
    int bytes = 4;
    bool msb_first = false;
};

std::optional<ScreenShot> TakeScreenShot(const VirtualDisplay& x, const std::string& file) {
    if (std::system(("xwd -display " + x.name() + " -root -silent > " + file).c_str()) != 0)
        return std::nullopt;
    const std::string d = spine_test::ReadFile(file);
    auto word = [&](std::size_t i) {
        uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<uint8_t>(d[i * 4 + k]);
        return v;
    };
    if (d.size() < 100) return std::nullopt;
    // The header: 25 big-endian words (size, version, format, depth, width,
    // height, x offset, byte order, unit, bit order, pad, bits per pixel,
    // bytes per line, visual class, masks, bits per RGB, colormap entries,
    // colours, ...), then the window's name, the colours and the pixels.
    ScreenShot s;
    s.width = static_cast<int>(word(4));
    s.height = static_cast<int>(word(5));
    s.msb_first = word(7) != 0;
    s.bytes = static_cast<int>(word(11) / 8);
    s.line = word(12);
    const std::size_t start = word(0) + word(19) * 12;
    if (s.bytes < 3 || s.bytes > 4 ||
        d.size() < start + s.line * static_cast<std::size_t>(s.height))
        return std::nullopt;
    s.data = d.substr(start);
    return s;
}

// The VGA's red (AAh, 0, 0), as DOSBox's scaling overlay shows it: its
// conversion to YUV and back is a step off here and there.
bool IsRed(uint32_t rgb) {
    return (rgb >> 16) >= 0x90 && ((rgb >> 8) & 0xFF) <= 0x20 && (rgb & 0xFF) <= 0x20;
}

// A window's place on the screen: xwininfo's absolute corner and size.
ScreenRect WindowRect(const VirtualDisplay& x, const std::string& id) {
    const std::string info = Output("xwininfo -display " + x.name() + " -id " + id);
    auto field = [&](const std::string& name) {
        const std::size_t at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
            field("Height:")};
}

// The parent of an X window, from xwininfo's tree.
std::string ParentOf(const VirtualDisplay& x, const std::string& id) {
    const std::string tree = Output("xwininfo -display " + x.name() + " -children -id " + id);
    const std::string name = "Parent window id: ";
    const std::size_t at = tree.find(name);
    if (at == std::string::npos) return {};
    return tree.substr(at + name.size(), tree.find(' ', at + name.size()) - at - name.size());
}

std::string Hex(const std::string& decimal_id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", std::strtoul(decimal_id.c_str(), nullptr, 10));
    return buf;
}

// A .COM program assembled here: it draws (mode 13h filled with colour 4,
// red, or on the text screen DOSBox left only a white block in the bottom
// right corner), creates
// STARTED.TXT, waits for a key (int 16h) and writes its character to KEY.TXT.
bool AssembleKeyProgram(const std::string& dir, bool red) {
    std::filesystem::create_directories(dir);
    WriteFile(dir + "/PROG.ASM",
              "org 100h\n"
              "%ifdef RED\n"
              "  mov ax,13h\n  int 10h\n"
              "  mov ax,0A000h\n  mov es,ax\n  xor di,di\n  mov cx,64000\n  mov al,4\n"
              "  rep stosb\n"
              "%else\n"
              "  mov ax,0B800h\n  mov es,ax\n  mov word [es:3998],0FDBh\n"
              "%endif\n"
              "  mov dx,started\n  call create\n  mov ah,3Eh\n  int 21h\n"
              "  xor ah,ah\n  int 16h\n  mov [key],al\n"
              "  mov dx,keyfile\n  call create\n"
              "  mov ah,40h\n  mov cx,1\n  mov dx,key\n  int 21h\n  mov ah,3Eh\n  int 21h\n"
              "  mov ax,4C00h\n  int 21h\n"
              "create:\n  mov ah,3Ch\n  xor cx,cx\n  int 21h\n  mov bx,ax\n  ret\n"
              "started db 'STARTED.TXT',0\nkeyfile db 'KEY.TXT',0\nkey db 0\n");
    const std::string cmd = "nasm -f bin " + std::string(red ? "-DRED " : "") + "-o " + dir +
                            "/PROG.COM " + dir + "/PROG.ASM";
    return std::system(cmd.c_str()) == 0;
}

// What a window manager's close box does: WM_DELETE_WINDOW to the window.
bool CloseWindow(const VirtualDisplay& x, const std::string& decimal_id) {
    Display* d = XOpenDisplay(x.name().c_str());
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = std::strtoul(decimal_id.c_str(), nullptr, 10);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d, e.xclient.window, False, NoEventMask, &e) != 0;
    XCloseDisplay(d);
    return sent;
}

// The viewable windows that are children of the root: the desktop's top-level windows.
std::vector<std::string> TopLevelWindows(const VirtualDisplay& x) {
    const std::string root = Output("xwininfo -display " + x.name() + " -root");
    std::vector<std::string> tops;
    for (const std::string& id : Lines(Output("DISPLAY=" + x.name() +
                                              " xdotool search --maxdepth 1 --onlyvisible "
                                              "--name '.*' 2>/dev/null"))) {
        // The search starts at the root itself.
        if (root.find("Window id: " + Hex(id) + " ") == std::string::npos) tops.push_back(id);
    }
    return tops;
}

// A DOS program runs in DOSBox inside the loader's window: no other window
// shows on the desktop, DOSBox's window lies in the loader's, its picture
// fills the loader's picture (mode 13h at 4:3) and nothing of DOSBox's own
// (its banner, its mount lines) shows on a program's empty text screen; the
// key a person types reaches the program, and afterwards the keyboard and
// the window are the menu's again. Closing the window ends DOSBox.
TEST(LoaderWindow, DosProgramShowsInsideTheWindowAndTakesItsKeys) {
    SKIP_UNLESS_INSTALLED("xwd", "xwininfo", "dosbox", "nasm");
    VirtualDisplay x;
    ASSERT_TRUE(x.ready()) << "Xvfb did not start on " << x.name();
    TempDir home;
    ASSERT_TRUE(AssembleKeyProgram(home / "RED", true));
    ASSERT_TRUE(AssembleKeyProgram(home / "QUIET", false));
    MakeMenuHome(home.path(), {{"Red", DriveCPath(home / "RED/PROG.COM")},
                               {"Quiet", DriveCPath(home / "QUIET/PROG.COM")}});
    WriteFile(home / "script",
              "key enter\nkey a\nkey y\nkey b\nkey y\nkey a\nkey y\nwait 1500\nkey alt+x\nkey y\n");
    GroupRun run({home / "dorvek"}, home.path(), WindowSession(x, home));
    const std::string display = "DISPLAY=" + x.name() + " ";

    ASSERT_TRUE(WaitForFile(home / "RED/STARTED.TXT", std::chrono::seconds(30))) << run.Err();
    const std::string dorvek = Output(display + "xdotool search --class '^dorvek$' 2>/dev/null");
    ASSERT_FALSE(dorvek.empty());
    const ScreenRect area = WindowRect(x, dorvek);
    ASSERT_EQ(area.w, 640) << "DORVEK_SCALE=1";
    ASSERT_EQ(area.h, 480);
    // DOSBox draws once its mode is set; the picture is looked at until it
    // is there (or for 20 seconds).
    int red = 0, outside = 0;
    const int samples = 16 * 12;
    for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
        std::optional<ScreenShot> shot = TakeScreenShot(x, home / "red.xwd");
        ASSERT_TRUE(shot) << "xwd could not take the screen";
        red = outside = 0;
        for (int i = 0; i < 16; ++i) {
            for (int j = 0; j < 12; ++j) {
                const int px = area.x + 20 + i * 40, py = area.y + 20 + j * 40;
                if (IsRed(shot->At(px, py))) ++red;
            }
        }
        // Around the window the screen is the server's, never DOSBox's.
        for (int i = 0; i < 16; ++i) {
            if (IsRed(shot->At(area.x + i * 40, area.y - 5))) ++outside;
            if (IsRed(shot->At(area.x - 5, area.y + i * 30))) ++outside;
        }
        if (red == samples) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(red, samples) << "DOSBox's red mode 13h picture fills the window's 640 x 480";
    EXPECT_EQ(outside, 0);
    const std::vector<std::string> tops = TopLevelWindows(x);
    EXPECT_EQ(tops, std::vector<std::string>{dorvek}) << "no window of DOSBox's on the desktop";
    const std::string guest =
        Output(display + "xdotool search --class '^dorvek-dosbox-' 2>/dev/null");
    ASSERT_EQ(Lines(guest).size(), 1u) << guest;
    EXPECT_EQ(ParentOf(x, ParentOf(x, guest)), Hex(dorvek))
        << "DOSBox's window lies in a child of Dorvek's";

    // A key typed as a person types it goes to the window with the focus.
    EXPECT_EQ(std::system((display + "xdotool key q").c_str()), 0);
    ASSERT_TRUE(WaitForFile(home / "QUIET/STARTED.TXT", std::chrono::seconds(30))) << run.Err();
    EXPECT_EQ(ReadFile(home / "RED/KEY.TXT"), "q");
    std::filesystem::remove(home / "RED/STARTED.TXT");
    std::filesystem::remove(home / "RED/KEY.TXT");

    // The quiet program leaves DOSBox's text screen as DOSBox left it: black
    // but for the cursor and its block, in the bottom right corner of the
    // 640 x 400 text picture in the middle of the 640 x 480.
    const int block_x = area.x + 632, block_y = area.y + 40 + 384;
    int lit = 0;
    bool block = false;
    for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until && !block;) {
        std::optional<ScreenShot> shot = TakeScreenShot(x, home / "quiet.xwd");
        ASSERT_TRUE(shot);
        const uint32_t b = shot->At(block_x + 4, block_y + 8);
        block = (b >> 16) >= 0xE0 && ((b >> 8) & 0xFF) >= 0xE0 && (b & 0xFF) >= 0xE0;
        lit = 0;
        for (int py = area.y; py < area.y + area.h; ++py) {
            for (int px = area.x; px < area.x + area.w; ++px) {
                if (shot->At(px, py) != 0 && (px < block_x || py < block_y)) ++lit;
            }
        }
        if (!block) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(block) << "the program's text screen shows";
    EXPECT_LT(lit, 100) << "DOSBox's banner or mount lines show";
    EXPECT_EQ(std::system((display + "xdotool key w").c_str()), 0);
    // Back at the menu, the keyboard is the menu's window's again.
    ASSERT_TRUE(loader_test::WaitForFile(home / "QUIET/KEY.TXT", std::chrono::seconds(30)))
        << run.Err();
    EXPECT_EQ(ReadFile(home / "QUIET/KEY.TXT"), "w");

    // Closing the window while DOSBox runs ends DOSBox, as it hangs up any
    // program; the menu comes back, with the keyboard.
    ASSERT_TRUE(WaitForFile(home / "RED/STARTED.TXT", std::chrono::seconds(30))) << run.Err();
    ASSERT_TRUE(CloseWindow(x, dorvek));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(Output(display + "xdotool search --class '^dorvek-dosbox-' 2>/dev/null").empty())
        << "DOSBox's window is gone";
    EXPECT_EQ(Output(display + "xdotool getwindowfocus"), dorvek);
    EXPECT_EQ(run.Wait(std::chrono::seconds(40)), 0) << run.Err();
    EXPECT_FALSE(spine_test::Exists(home / "RED/KEY.TXT")) << "DOSBox got no key: it was ended";
}

}  // namespace
