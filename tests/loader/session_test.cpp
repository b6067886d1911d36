// Whole sessions under the built loader with the real menu: one script for
// the menu and the programs it launches, a program's screen in `text` and
// `shot` and afterwards in View OS Screen, the menu coming back to go on
// with the script, and the menu ending with its loader.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/shot_text.h"
#include "tests/loader/loader_run.h"

namespace {

using namespace loader_test;

class SessionTest : public ::testing::Test {
  protected:
    // Entry a runs TALK.BAT in the home directory.
    void SetUp() override {
        const std::string bat = DriveCPath(home_ / "TALK.BAT");
        ASSERT_LE(bat.size(), 70u) << "the temporary directory's path is too long for an entry";
        MakeMenuHome(home_.path(), {{"Talk", bat}});
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> Env() {
        return {{"DORVEK_VIDEO", "headless"},
                {"DORVEK_LOWMEM_FD", std::nullopt},
                {"DORVEK_SCRIPT", home_ / "script"},
                {"DORVEK_DRIVE_C", std::nullopt},
                {"DORVEK_DISPLAY_FD", std::nullopt},
                {"COMSPEC", std::nullopt},
                {"SHELL", "/bin/sh"},
                {"TERM", "dumb"}};
    }
    std::vector<std::string> Rows(const std::string& file) { return Lines(ReadFile(home_ / file)); }

    TempDir home_;
};

// The intro takes a key; with Verify on, "y" answers the question before the run.
constexpr const char* kLaunch = "key enter\nkey a\nkey y\n";
constexpr const char* kQuit = "key alt+x\nkey y\n";

// The child of `parent` that runs the executable `exe`; 0 for none.
pid_t ChildRunning(pid_t parent, const std::string& exe) {
    for (pid_t k : Children(parent)) {
        char link[4096];
        const std::string at = "/proc/" + std::to_string(k) + "/exe";
        const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n > 0 && std::string(link, static_cast<std::size_t>(n)) == exe) return k;
    }
    return 0;
}

// A program that clears the screen, writes at a cursor position and in
// colour, asks for a line that the script types, and answers. Its screen is
// in `text` and `shot` while it waits and in View OS Screen after it ended;
// then the menu goes on with the script up to Alt-X.
TEST_F(SessionTest, AProgramTakesTheScriptAndItsScreenStaysForViewOsScreen) {
    WriteFile(home_ / "TALK.BAT",
              "printf '\\033[2J\\033[5;10HAT FIVE TEN\\r\\n'\n"
              "printf '\\033[1;31mRED\\033[0m plain\\r\\n'\n"
              "printf 'Name? '\n"
              "read name\n"
              "echo \"Hello, $name\"\n");
    WriteFile(home_ / "script", std::string(kLaunch) +
                                    "text asking.txt\n"
                                    "shot asking.png\n"
                                    "type Ada\n"
                                    "key enter\n"
                                    "key f5\n"
                                    "text os.txt\n"
                                    "key esc\n"
                                    "shot menu.png\n" +
                                    kQuit);
    GroupRun run({home_ / "dorvek"}, home_.path(), Env());
    ASSERT_EQ(run.Wait(std::chrono::seconds(60)), 0) << run.Err();

    std::vector<std::string> asking = Rows("asking.txt");
    ASSERT_EQ(asking.size(), 25u);
    EXPECT_EQ(asking[0].substr(0, 4), "    ") << "the screen was cleared";
    EXPECT_EQ(asking[4].substr(0, 21), std::string(9, ' ') + "AT FIVE TEN ");
    EXPECT_EQ(asking[5].substr(0, 9), "RED plain");
    EXPECT_EQ(asking[6].substr(0, 6), "Name? ");

    // Bright red on black in the cell of the R (column 0, row 5: 16 lines a row).
    shot_text::Picture pic = shot_text::Load(home_ / "asking.png");
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 400);
    bool red = false;
    for (int y = 5 * 16; y < 6 * 16; ++y) {
        for (int x = 0; x < 8; ++x) red = red || pic.At(x, y) == 0xFF5555;
    }
    EXPECT_TRUE(red) << "the R is drawn in bright red";

    std::vector<std::string> os = Rows("os.txt");
    ASSERT_EQ(os.size(), 25u);
    EXPECT_EQ(os[4].substr(0, 20), std::string(9, ' ') + "AT FIVE TEN");
    EXPECT_EQ(os[6].substr(0, 9), "Name? Ada");
    EXPECT_EQ(os[7].substr(0, 10), "Hello, Ada");
    bool ended = false;
    for (const std::string& r : os)
        ended = ended || r.find("ended with exit status 0") == 0 ||
                r.find("  ended with exit status 0") == 0;
    EXPECT_TRUE(ended) << "the loader's line on how it ended";

    EXPECT_EQ(shot_text::Load(home_ / "menu.png").height, 480) << "the menu is back in mode 12h";
}

// A program that prints without end still takes its keys: Ctrl-C stops
// `yes` and the menu comes back.
TEST_F(SessionTest, CtrlCStopsAProgramThatFloodsTheTerminal) {
    WriteFile(home_ / "TALK.BAT", "yes\n");
    WriteFile(home_ / "script", std::string(kLaunch) + "key ctrl+c\nshot menu.png\n" + kQuit);
    GroupRun run({home_ / "dorvek"}, home_.path(), Env());
    ASSERT_EQ(run.Wait(std::chrono::seconds(60)), 0) << run.Err();
    EXPECT_EQ(shot_text::Load(home_ / "menu.png").height, 480) << "the menu is back in mode 12h";
}

// A script used up while a program waits for it ends the session with status
// 3 and "script ended", and the program with it.
TEST_F(SessionTest, AScriptUsedUpWhileAProgramWaitsEndsTheSession) {
    WriteFile(home_ / "TALK.BAT", "echo $$ > \"$(dirname \"$0\")/talk.pid\"\nread line\n");
    WriteFile(home_ / "script", kLaunch);
    GroupRun run({home_ / "dorvek"}, home_.path(), Env());
    EXPECT_EQ(run.Wait(std::chrono::seconds(60)), 3);
    EXPECT_NE(run.Err().find("script ended"), std::string::npos) << run.Err();
    const pid_t talk = std::atoi(ReadFile(home_ / "talk.pid").c_str());
    ASSERT_GT(talk, 0);
    EXPECT_TRUE(GoneWithin(talk, std::chrono::seconds(5)));
}

// The menu has no life of its own under the loader: when the loader dies,
// even by SIGKILL, which it cannot see coming, the menu ends too.
TEST_F(SessionTest, TheMenuEndsWhenTheLoaderIsKilled) {
    WriteFile(home_ / "TALK.BAT", "true\n");
    WriteFile(home_ / "script", "wait 60000\n");
    GroupRun run({home_ / "dorvek"}, home_.path(), Env());
    std::vector<pid_t> menu;
    for (int i = 0; i < 1000 && menu.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        menu = Children(run.pid());
    }
    ASSERT_EQ(menu.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(run.pid(), SIGKILL);
    EXPECT_TRUE(GoneWithin(menu[0], std::chrono::seconds(5))) << "an orphaned menu lives on";
    kill(menu[0], SIGKILL);  // in case it did not end
}

// The next menu starts while a program runs and waits; what the program
// changed is what it reads once it goes. Here the program puts other entries
// in place: the menu comes back with the new name, and entry a now runs the
// new entry's batch file.
TEST_F(SessionTest, TheMenuAfterAProgramReadsTheEntriesTheProgramWrote) {
    TempDir other;
    const std::string next_bat = DriveCPath(home_ / "NEXT.BAT");
    MakeMenuHome(other.path(), {{"Renamed", next_bat}});
    WriteFile(home_ / "TALK.BAT",
              "cp '" + (other / "DORVEK.DAT") + "' \"$(dirname \"$0\")/DORVEK.DAT\"\n");
    WriteFile(home_ / "NEXT.BAT", "echo next > \"$(dirname \"$0\")/next.txt\"\n");
    WriteFile(home_ / "script", std::string(kLaunch) + "shot menu.png\nkey a\nkey y\n" + kQuit);
    GroupRun run({home_ / "dorvek"}, home_.path(), Env());
    ASSERT_EQ(run.Wait(std::chrono::seconds(60)), 0) << run.Err();
    shot_text::Picture menu = shot_text::Load(home_ / "menu.png");
    EXPECT_TRUE(shot_text::Anywhere(menu, "Renamed")) << "the entries from before the program";
    EXPECT_FALSE(shot_text::Anywhere(menu, "Talk"));
    EXPECT_EQ(ReadFile(home_ / "next.txt"), "next\n") << "entry a ran the old batch file";
}

// The menu that waits for a program's end ends with the loader, and leaves
// nothing behind: stopped by SIGTERM, the loader ends it with the program;
// killed, it gets the end of its go and ends by itself.
TEST_F(SessionTest, TheMenuWaitingBesideAProgramEndsWithTheLoader) {
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        std::remove((home_ / "talk.pid").c_str());
        WriteFile(home_ / "TALK.BAT", "echo $$ > \"$(dirname \"$0\")/talk.pid\"\nexec sleep 60\n");
        WriteFile(home_ / "script", std::string(kLaunch) + "wait 60000\n");
        GroupRun run({home_ / "dorvek"}, home_.path(), Env());
        ASSERT_TRUE(WaitForFile(home_ / "talk.pid", std::chrono::seconds(30))) << run.Err();
        std::vector<pid_t> kids = Children(run.pid());
        const pid_t held = ChildRunning(run.pid(), home_ / "DV0594.EXE");
        ASSERT_GT(held, 0) << "no menu waits beside the program";
        kill(run.pid(), sig);
        const int end = run.Wait(std::chrono::seconds(30));
        EXPECT_EQ(end, sig == SIGTERM ? 128 + SIGTERM : 1000 + SIGKILL);
        EXPECT_TRUE(GoneWithin(held, std::chrono::seconds(5))) << "the waiting menu lives on";
        if (sig == SIGTERM) {
            for (pid_t k : kids) EXPECT_TRUE(GoneWithin(k, std::chrono::seconds(5))) << k;
            EXPECT_EQ(run.Err(), "dorvek: stopped by signal 15\n");
        }
        for (pid_t k : kids) kill(k, SIGKILL);  // in case one did not end
    }
}

// While the menu waits for the user, the keeper of the next program's
// session waits beside it, forked ahead. It ends with the loader and leaves
// nothing: at the quit and when the loader is stopped by SIGTERM the loader
// ends it and waits for it; when the loader is killed, the keeper's end of
// its command closes and it ends by itself.
TEST_F(SessionTest, TheKeeperForkedAheadEndsWithTheLoader) {
    for (int sig : {0, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig ? strsignal(sig) : "quit");
        WriteFile(home_ / "script", sig ? std::string("wait 60000\n")
                                        : "key enter\nwait 1000\n" + std::string(kQuit));
        GroupRun run({home_ / "dorvek"}, home_.path(), Env());
        pid_t keeper = 0;
        for (int i = 0; i < 500 && keeper == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            keeper = ChildRunning(run.pid(), home_ / "dorvek");
        }
        ASSERT_GT(keeper, 0) << "no keeper waits beside the menu";
        if (sig) kill(run.pid(), sig);
        const int end = run.Wait(std::chrono::seconds(30));
        EXPECT_EQ(end, sig == 0 ? 0 : sig == SIGTERM ? 128 + SIGTERM : 1000 + SIGKILL) << run.Err();
        EXPECT_TRUE(GoneWithin(keeper, std::chrono::seconds(5))) << "the keeper lives on";
        if (sig != SIGKILL) {
            EXPECT_EQ(run.Err(), sig ? "dorvek: stopped by signal 15\n" : "");
        }
        kill(keeper, SIGKILL);  // in case it did not end
    }
}

}  // namespace
