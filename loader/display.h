// The loader's display: the window (or nothing, headless) opened once, while
// the first menu boots, and kept until the loader ends, so that every start of the menu and
// every program shows in the same window, at the same size and place.
//
// While the menu runs, the display serves it over the display channel
// (platform/host/display_channel.h): the menu's pictures are shown, the window's
// input and the session script's steps go to it. While a program runs, the
// display is the terminal's input (terminal.h): it shows the DOS text screen
// of low memory with the ROM font and hands keys to the terminal.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/session_script.h"
#include "loader/terminal.h"
#include "platform/host/display_channel.h"
#include "platform/host/monitor_view.h"
#include "platform/host/window.h"

namespace loader {

class Display : public TerminalInput {
  public:
    // A window unless DORVEK_VIDEO=headless (`opening` null) or none can be
    // opened. `child` is where the running program's process id stands; `stop` is
    // the loader's stop flag, which a headless script that is used up sets
    // (to SIGHUP) so that the program's run ends.
    Display(SessionScript& script, volatile pid_t* child, volatile sig_atomic_t* stop,
            std::unique_ptr<pc::WindowOpening> opening);
    ~Display() override;

    bool Headless() const { return !window_wanted_ || window_failed_; }
    // False when the picture memory could not be made.
    bool Ready() const { return picture_fd_ >= 0; }

    // A channel for the next start of the menu: the value of
    // DORVEK_DISPLAY_FD and the two descriptors the menu must inherit.
    // False when no socket pair can be made. A menu started while a program
    // runs (`held`) is made ready by MenuGoes once the program ended.
    bool PrepareMenu(std::string& value, int& picture_fd, int& menu_socket, bool held = false);
    void MenuGoes();
    // The menu started (or failed to): the loader lets go of the menu's end.
    void MenuStarted();
    // Serves the menu until its end of the channel closes (it ended).
    void ServeMenu();
    // Called once in each ServeMenu when the menu has sent nothing for
    // kMenuIdleMs (it waits for the user): for work that would hold up a
    // launch if it were done after the choice (the loader forks the next
    // program's keeper then).
    static constexpr int kMenuIdleMs = 100;
    void SetMenuIdle(std::function<void()> idle) { menu_idle_ = std::move(idle); }
    // A program's screen shows once it has run this long: a frame unless
    // told otherwise (a test makes "at once" independent of the machine's load).
    void SetProgramShownAfterMs(uint64_t ms) { program_shown_after_ms_ = ms; }
    // The window's title (none headless).
    void SetTitle(const std::string& title) {
        if (window_) window_->SetTitle(title);
    }

    // Another program's window inside the session's (pc::Window's guest):
    // the size it gets, false when there is no window that can hold one.
    bool GuestArea(int& width, int& height);
    void BeginGuest(const std::string& window_class);
    void EndGuest();

    // TerminalInput: the window's keys and the script's steps to the
    // terminal while a program runs; the DOS screen shown when it changes.
    void Wait(Terminal& term, std::span<const int> fds, int timeout_ms) override;
    void ScreenChanged() override;
    uint8_t HeldModifiers() override;

  private:
    void OpenWindowOnce();
    // The cells whose underline differs from the one last drawn are drawn
    // again: a change of underlines alone leaves text memory as it was.
    void InvalidateChangedUnderlines();
    // True once when the rows' sizes differ from those last drawn.
    bool LineSizesChanged();
    // A row of the screen last drawn is of double width or height.
    bool AnyDoubleSizeRow() const;
    // Shows the DOS text screen when it changed, once the program has run
    // for a frame; returns the milliseconds until it must be looked at
    // again, -1 for never.
    int ShowTextScreen();
    // Whether the text screen shown has something that blinks: the
    // program's cursor, when it asked for a blinking one, or characters.
    bool TextBlinks() const;

    SessionScript& script_;
    volatile pid_t* child_;
    volatile sig_atomic_t* stop_;
    std::unique_ptr<pc::Window> window_;
    bool window_wanted_ = false;
    bool window_failed_ = false;
    std::unique_ptr<pc::WindowOpening> opening_;
    pc::ChannelPicture* picture_ = nullptr;
    int picture_fd_ = -1;
    int loader_socket_ = -1;
    int menu_socket_ = -1;
    pc::MonitorView text_view_;
    // The terminal's underlines (Terminal::UnderlineMap) and rows' sizes
    // (Terminal::LineSizes), drawn over the text screen, and copies of those
    // last drawn.
    const uint8_t* underlines_ = nullptr;
    std::array<uint8_t, Terminal::kColumns * Terminal::kRows> shown_underlines_{};
    const uint8_t* line_sizes_ = nullptr;
    std::array<uint8_t, Terminal::kRows> shown_line_sizes_{};
    // The screen of a program that ended within its first frame is shown
    // while the next menu boots, not before it starts: a program that ends
    // at once does not hold the menu back. Its picture is drawn before the
    // menu starts, which then sets its own mode in low memory; it is the
    // text view's until its next Take.
    bool program_seen_ = false;
    uint64_t program_seen_ms_ = 0;
    uint64_t program_shown_after_ms_ = pc::kFrameMs;
    bool text_pending_ = false;
    const std::vector<uint8_t>* pending_text_ = nullptr;
    int pending_w_ = 0, pending_h_ = 0;
    bool closed_while_program_ = false;
    std::function<void()> menu_idle_;
    const Terminal* term_ = nullptr;  // the session's, once a program ran
};

}  // namespace loader
