// The first click of a fresh start: the built menu on the display channel, a
// loader played by this test, with the click in the channel before the menu
// has even started, so that the machine takes it around the driver's reset.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/display_channel.h"
#include "platform/script/script.h"
#include "tests/core/spine_support.h"
#include "tests/e2e/shot_text.h"

extern char** environ;

namespace {

using spine_test::TempDir;

// Starts the menu of `dir` with the intro (the loader's first start), the
// events `clicks` already waiting in its channel, and answers its first wait
// with a shot into `shot` and the end of the script. Returns the menu's exit
// status, -1 when it did not end in time.
int FirstWaitShot(const TempDir& dir, int clicks, const std::string& shot) {
    pc::ChannelPicture* picture = nullptr;
    const int picture_fd = pc::CreateChannelPicture(true, &picture);
    int loader_end = -1, menu_end = -1;
    if (picture_fd < 0 || !pc::CreateChannelSockets(loader_end, menu_end)) return -1;
    picture->script = 1;
    for (int i = 0; i < clicks; ++i) {
        pc::ChannelMessage m;
        m.kind = pc::ChannelMessage::kButton;
        m.a = 0;
        for (const int down : {1, 0}) {
            m.b = static_cast<uint8_t>(down);
            pc::SendChannelMessage(loader_end, m);
        }
    }
    std::vector<std::string> env = {
        "DORVEK_VIDEO=headless",
        "DORVEK_DISPLAY_FD=" + pc::ChannelEnvironment(picture_fd, menu_end)};
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DORVEK_", 0) != 0) env.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    const std::string menu = dir / "DV0594.EXE";
    const pid_t pid = fork();
    if (pid == 0) {
        fcntl(picture_fd, F_SETFD, 0);
        fcntl(menu_end, F_SETFD, 0);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execle(menu.c_str(), menu.c_str(), "32768", static_cast<char*>(nullptr), envp.data());
        _exit(127);
    }
    close(menu_end);
    close(picture_fd);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool answered = false;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{loader_end, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        pc::ChannelMessage m;
        std::string text;
        const pc::ChannelRead r = pc::ReceiveChannelMessage(loader_end, m, text, false);
        if (r == pc::ChannelRead::kClosed) break;
        if (r != pc::ChannelRead::kMessage || m.kind != pc::ChannelMessage::kWaiting) continue;
        if (answered) break;
        answered = true;
        pc::ChannelMessage dump;
        dump.kind = pc::ChannelMessage::kDump;
        dump.a = pc::ScriptEvent::kShot;
        dump.n = 1;
        pc::SendChannelMessage(loader_end, dump, shot);
        pc::ChannelMessage done;
        done.kind = pc::ChannelMessage::kStepDone;
        done.a = 1;
        pc::SendChannelMessage(loader_end, done);
    }
    int status = 0;
    pid_t ended = waitpid(pid, &status, WNOHANG);
    while (ended == 0 && std::chrono::steady_clock::now() < until) {
        usleep(10000);
        ended = waitpid(pid, &status, WNOHANG);
    }
    close(loader_end);
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A click made while the menu starts, however short, puts the intro away:
// in 50 fresh starts the first wait is on the main screen every time.
TEST(FirstClickE2e, AClickWaitingAtTheStartPutsTheIntroAway) {
    TempDir dir;
    for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC"}) {
        const std::string from = std::string(DORVEK_DIST_DIR) + "/" + f;
        ASSERT_TRUE(spine_test::Exists(from)) << from;
        spine_test::CopyFile(from, dir / f);
    }
    ASSERT_EQ(FirstWaitShot(dir, 0, dir / "intro.png"), 3) << "the script ends on the intro";
    const shot_text::Picture intro = shot_text::Load(dir / "intro.png");
    ASSERT_EQ(intro.width, 640);
    std::vector<uint8_t> main_screen;
    int lost = 0;
    for (int start = 0; start < 50; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const std::string shot = dir / ("start" + std::to_string(start) + ".png");
        ASSERT_EQ(FirstWaitShot(dir, 1, shot), 3);
        const shot_text::Picture pic = shot_text::Load(shot);
        if (pic.rgb == intro.rgb) {
            ++lost;
            continue;
        }
        if (main_screen.empty()) main_screen = pic.rgb;
        EXPECT_EQ(pic.rgb, main_screen) << "every start waits on the same screen";
    }
    EXPECT_EQ(lost, 0) << "starts whose click was lost, of 50";
}

}  // namespace
