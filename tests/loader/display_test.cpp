// The loader's display with a window: when a program's DOS screen is shown.
// A window that records what it is shown stands in for SDL's.
#include "loader/display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loader/terminal.h"
#include "platform/devices/machine.h"
#include "tests/core/spine_support.h"

namespace {

struct Shown {
    int width, height;
    bool menu_prepared;  // shown after the next menu's start was prepared
};
std::vector<Shown> g_shown;
bool g_menu_prepared = false;
std::vector<uint8_t> g_last_text_picture;  // RGB of the last 640 x 400 picture shown

// Set: the next Pump closes the window once.
bool g_close_on_pump = false;

class RecordingWindow : public pc::Window {
  public:
    void Pump(pc::InputSink& sink) override {
        if (std::exchange(g_close_on_pump, false)) sink.Close();
    }
    void Show(const uint8_t* rgb, int width, int height) override {
        g_shown.push_back({width, height, g_menu_prepared});
        if (width == 640 && height == 400) g_last_text_picture.assign(rgb, rgb + 640 * 400 * 3);
    }
    bool TakeRedraw() override { return false; }
    void WarpPointer(float, float) override {}
    void Speaker(double) override {}
    int EventFd() override { return -1; }
    void WaitEvents(int) override {}
    uint64_t Id() override { return 1; }
};

class RecordingWindowOpening : public pc::WindowOpening {
  public:
    std::unique_ptr<pc::Window> Take() override { return std::make_unique<RecordingWindow>(); }
};

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* v = std::getenv("DORVEK_VIDEO")) video_ = v;
        unsetenv("DORVEK_VIDEO");
        unsetenv("DORVEK_SCRIPT");
        pc::BootTestMachine();
        g_shown.clear();
        g_menu_prepared = false;
        ASSERT_TRUE(script_.Init());
        display_ = std::make_unique<loader::Display>(script_, &child_, &stop_,
                                                     std::make_unique<RecordingWindowOpening>());
        ASSERT_FALSE(display_->Headless());
        // A menu that ends at once opens the window.
        StartAndEndMenu();
        g_shown.clear();
        term_.Restore();
    }
    void TearDown() override {
        if (!video_.empty()) setenv("DORVEK_VIDEO", video_.c_str(), 1);
    }

    // The next start of the menu, which ends at once (its end of the channel
    // closes): the display serves it until then.
    void StartAndEndMenu() {
        std::string value;
        int picture_fd = -1, menu_socket = -1;
        ASSERT_TRUE(display_->PrepareMenu(value, picture_fd, menu_socket));
        g_menu_prepared = true;
        display_->MenuStarted();
        display_->ServeMenu();
        g_menu_prepared = false;
    }

    void Sh(const std::string& script) {
        const loader::ProgramEnd end =
            term_.Run("/bin/sh", {"sh", "-c", script}, dir_.path(), *display_);
        ASSERT_TRUE(end.started);
    }

    static int TextPictures(bool after_menu_prepared) {
        int n = 0;
        for (const Shown& s : g_shown)
            if (s.height == 400 && s.menu_prepared == after_menu_prepared) ++n;
        return n;
    }

    std::string video_;
    loader::SessionScript script_;
    volatile pid_t child_ = 0;
    volatile sig_atomic_t stop_ = 0;
    std::unique_ptr<loader::Display> display_;
    loader::Terminal term_;
    spine_test::TempDir dir_;
};

TEST_F(DisplayTest, AProgramThatEndsAtOnceShowsItsScreenWhileTheNextMenuStarts) {
    // "At once" is a frame on an idle machine; a loaded one (sanitizers, the
    // whole suite in parallel) can take longer to start a shell.
    display_->SetProgramShownAfterMs(5000);
    Sh("echo quick");
    EXPECT_EQ(TextPictures(false), 0) << "nothing shown before the menu starts again";
    StartAndEndMenu();
    EXPECT_EQ(TextPictures(true), 1) << "the program's last screen, once, as the menu starts";
}

TEST_F(DisplayTest, AProgramThatRunsLongerShowsItsScreenWhileItRuns) {
    Sh("echo first; sleep 0.3; echo second");
    EXPECT_GE(TextPictures(false), 1) << "the screen shown while the program ran";
    StartAndEndMenu();
    EXPECT_EQ(TextPictures(true), 0) << "nothing left to show when the menu starts";
}

// Closing the window while a program runs hangs the program up, and the
// next start of the menu, once it shows a picture, gets the close as Alt-X,
// as it would get a close of its own.
TEST_F(DisplayTest, ClosingTheWindowDuringAProgramGivesTheNextMenuAltX) {
    g_close_on_pump = true;
    const loader::ProgramEnd end =
        term_.Run("/bin/sh", {"sh", "-c", "sleep 20"}, dir_.path(), *display_, {&child_, &stop_});
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGHUP) << end.status;

    std::string value;
    int picture_fd = -1, menu_socket = -1;
    ASSERT_TRUE(display_->PrepareMenu(value, picture_fd, menu_socket));
    const int menu = dup(menu_socket);
    display_->MenuStarted();
    std::thread serve([&] { display_->ServeMenu(); });
    pc::ChannelMessage frame;
    frame.kind = pc::ChannelMessage::kFrame;
    frame.x = 640;
    frame.y = 480;
    ASSERT_TRUE(pc::SendChannelMessage(menu, frame));
    std::string keys;
    pc::ChannelMessage m;
    std::string text;
    // A display that types nothing leaves the menu waiting: five seconds.
    pollfd p{menu, POLLIN, 0};
    while (keys.size() < 4 * 3 && poll(&p, 1, 5000) == 1 &&
           pc::ReceiveChannelMessage(menu, m, text, true) == pc::ChannelRead::kMessage) {
        if (m.kind != pc::ChannelMessage::kKey) continue;
        char b[4];
        std::snprintf(b, sizeof b, "%02X%c", m.a, m.b ? '+' : '-');
        keys += b;
    }
    close(menu);
    serve.join();
    EXPECT_EQ(keys, "38+2D+2D-38-") << "Alt down, X down, X up, Alt up";
}

// Mode 03h has no underline; the display draws it over the picture.
TEST_F(DisplayTest, UnderlinedTextHasALineUnderItsCells) {
    Sh("printf 'a\\033[4mUL\\033[0m b'; sleep 0.3");
    ASSERT_GE(TextPictures(false), 1);
    ASSERT_EQ(g_last_text_picture.size(), 640u * 400 * 3);
    auto at = [](int x, int y) {
        const uint8_t* p = &g_last_text_picture[(static_cast<std::size_t>(y) * 640 + x) * 3];
        return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    };
    // The row the program printed on: the one with light grey on scan line
    // 14 (the underline, or the cursor after "b").
    int row = -1;
    for (int r = 0; r < 25 && row < 0; ++r) {
        for (int x = 0; x < 640; ++x) {
            if (at(x, r * 16 + 14) == 0xAAAAAA) {
                row = r;
                break;
            }
        }
    }
    ASSERT_GE(row, 0) << "nothing on scan line 14 of any row";
    // Cells 1 and 2 ("UL") are underlined across their 8 pixels in light
    // grey; 'a', the blank after them and 'b' are not.
    const int y = row * 16 + 14;
    for (int x = 8; x < 24; ++x) EXPECT_EQ(at(x, y), 0xAAAAAAu) << x;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, y), 0u) << x;
    for (int x = 24; x < 40; ++x) EXPECT_EQ(at(x, y), 0u) << x;
}

}  // namespace
