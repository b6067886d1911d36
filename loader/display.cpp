#include "loader/display.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "loader/cell_map.h"
#include "loader/term_grid.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "platform/devices/video_bios.h"
#include "platform/host/display_check.h"

namespace loader {

namespace {

// Without a descriptor to poll, the window is looked at this often.
constexpr int kWindowPollMs = 10;

void SendKey(int socket, uint8_t scan, bool pressed, uint8_t character) {
    pc::ChannelMessage m;
    m.kind = pc::ChannelMessage::kKey;
    m.a = scan;
    m.b = pressed ? 1 : 0;
    m.c = character;
    pc::SendChannelMessage(socket, m);
}

// The window's input while the menu runs: to the menu over the channel.
class ChannelSink : public pc::InputSink {
  public:
    explicit ChannelSink(int socket) : socket_(socket) {}
    void Key(uint8_t scan, bool pressed, uint8_t character) override {
        SendKey(socket_, scan, pressed, character);
    }
    void PointerAt(int x, int y) override {
        pc::ChannelMessage m;
        m.kind = pc::ChannelMessage::kPointer;
        m.x = x;
        m.y = y;
        pc::SendChannelMessage(socket_, m);
    }
    void Button(int button, bool down) override {
        pc::ChannelMessage m;
        m.kind = pc::ChannelMessage::kButton;
        m.a = static_cast<uint8_t>(button);
        m.b = down ? 1 : 0;
        pc::SendChannelMessage(socket_, m);
    }
    // Closing the window types Alt-X, as it does for the menu alone.
    void Close() override { TypeAltX(); }

  private:
    int socket_;
};

// While a program runs: the window's keys and mouse to its terminal, its
// selections and pastes through the desktop's. Closing the window hangs the
// terminal up, as closing a terminal window does, and asks the next start of
// the menu the question of Alt-X.
class TerminalSink : public pc::InputSink {
  public:
    TerminalSink(Terminal& term, pc::Window* window, volatile pid_t* child, bool& closed)
        : term_(term), window_(window), child_(child), closed_(closed) {}
    // The PC's form of the keys is the menu's; the terminal takes the host's.
    void Key(uint8_t, bool, uint8_t) override {}
    void PointerAt(int, int) override {}
    void Button(int, bool) override {}
    void Close() override {
        const pid_t pid = child_ ? *child_ : 0;
        if (pid > 0) kill(pid, SIGHUP);
        closed_ = true;
    }
    void TerminalKey(const pc::HostKeyEvent& key) override {
        switch (term_.HostKey(key)) {
            case Terminal::KeyAction::kNone:
                break;
            case Terminal::KeyAction::kCopy:
                if (const std::string text = term_.SelectionText(); !text.empty() && window_)
                    window_->SetSelection(text, true);
                break;
            case Terminal::KeyAction::kPastePrimary:
                if (window_) term_.Paste(window_->GetSelection(false));
                break;
            case Terminal::KeyAction::kPasteClipboard:
                if (window_) term_.Paste(window_->GetSelection(true));
                break;
        }
    }
    void TerminalButton(int button, bool pressed, int x, int y, uint8_t mods, int clicks) override {
        const Terminal::MouseResult r =
            term_.MouseButton(button, pressed, Row(y), x / kCellWidth, mods, clicks);
        if (!window_) return;
        if (!r.selected.empty()) window_->SetSelection(r.selected, false);
        if (r.paste_primary) term_.Paste(window_->GetSelection(false));
    }
    void TerminalMotion(int x, int y, uint8_t mods, int buttons) override {
        term_.MouseMotion(Row(y), x / kCellWidth, mods, buttons);
    }
    void Focus(uint8_t mods) override { term_.SetModifiers(mods); }

  private:
    // The text screen's 400 lines stand stretched over the picture's 480.
    static constexpr int kCellWidth = 8;
    static int Row(int y) { return y * Terminal::kRows / 480; }

    Terminal& term_;
    pc::Window* window_;
    volatile pid_t* child_;
    bool& closed_;
};

int Earlier(int a, int64_t b) {
    if (b < 0) return a;
    if (a < 0 || b < a) return static_cast<int>(b);
    return a;
}

}  // namespace

Display::Display(SessionScript& script, volatile pid_t* child, volatile sig_atomic_t* stop,
                 std::unique_ptr<pc::WindowOpening> opening)
    : script_(script), child_(child), stop_(stop), opening_(std::move(opening)) {
    window_wanted_ = !pc::HeadlessWanted() && opening_;
    picture_fd_ = pc::CreateChannelPicture(Headless(), &picture_);
    script_.SetHeadless(Headless());
    text_view_.SetOverlay(
        [this](const pc::VgaAdapter& vga, const uint8_t* low, pc::MonitorPicture& picture) {
            DrawTerminalOverlay(vga, low, underlines_, line_sizes_, picture);
        });
}

void Display::OpenWindowOnce() {
    if (!window_wanted_ || window_ || window_failed_) return;
    window_ = opening_->Take();
    opening_.reset();
    if (window_) return;
    // No window after all: the session runs headless, the menu told so.
    window_failed_ = true;
    picture_->headless = 1;
    script_.SetHeadless(true);
}

Display::~Display() {
    if (loader_socket_ >= 0) close(loader_socket_);
    if (menu_socket_ >= 0) close(menu_socket_);
    if (picture_fd_ >= 0) close(picture_fd_);
}

bool Display::PrepareMenu(std::string& value, int& picture_fd, int& menu_socket, bool held) {
    if (loader_socket_ >= 0) close(loader_socket_);
    if (menu_socket_ >= 0) close(menu_socket_);
    loader_socket_ = menu_socket_ = -1;
    if (!pc::CreateChannelSockets(loader_socket_, menu_socket_)) return false;
    if (!held) MenuGoes();
    value = pc::ChannelEnvironment(picture_fd_, menu_socket_);
    picture_fd = picture_fd_;
    menu_socket = menu_socket_;
    return true;
}

void Display::MenuGoes() {
    picture_->script = script_.Active() ? 1 : 0;
    if (window_ && text_pending_) {
        // The adapter is the loader's own; the BIOS data it is set from is
        // not. The picture is drawn now, before the menu sets its own mode
        // in low memory, and sent while it boots.
        InvalidateChangedUnderlines();
        if (LineSizesChanged()) text_view_.Invalidate();
        pc::ShowDosTextScreen();
        pending_text_ = &text_view_.Take(pending_w_, pending_h_);
    }
}

void Display::MenuStarted() {
    // With the menu's end closed here, the socket reads its end when the menu's goes.
    if (menu_socket_ >= 0) close(menu_socket_);
    menu_socket_ = -1;
}

void Display::ServeMenu() {
    if (loader_socket_ < 0) return;
    // The window opens while the first menu boots, which then shows its
    // first picture the moment both are ready.
    OpenWindowOnce();
    if (window_ && text_pending_ && pending_text_)
        window_->Show(pending_text_->data(), pending_w_, pending_h_);
    text_pending_ = false;
    pending_text_ = nullptr;
    program_seen_ = false;
    ChannelSink sink(loader_socket_);
    // The window was closed while a program ran: once this menu shows its
    // first picture it gets the close, as a close of its own.
    bool close_due = std::exchange(closed_while_program_, false);
    std::vector<uint8_t> shown;
    int shown_w = 0, shown_h = 0;
    bool idle_due = static_cast<bool>(menu_idle_);
    uint64_t quiet_since = pc::HostMillis();
    for (;;) {
        if (window_) {
            window_->Pump(sink);
            if (window_->TakeRedraw() && !shown.empty())
                window_->Show(shown.data(), shown_w, shown_h);
        }
        pollfd p[2] = {{loader_socket_, POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t n = 1;
        int timeout = -1;
        if (window_) {
            p[1].fd = window_->EventFd();
            if (p[1].fd >= 0) {
                n = 2;
            } else {
                timeout = kWindowPollMs;
            }
            if (window_->EventsQueued()) timeout = 0;
        }
        if (idle_due) {
            const uint64_t quiet = pc::HostMillis() - quiet_since;
            if (quiet >= static_cast<uint64_t>(kMenuIdleMs)) {
                idle_due = false;
                menu_idle_();
                continue;
            }
            timeout = Earlier(timeout, kMenuIdleMs - static_cast<int64_t>(quiet));
        }
        if (poll(p, n, timeout) < 0 && errno != EINTR) return;
        pc::ChannelMessage m;
        std::string text;
        for (;;) {
            const pc::ChannelRead r = pc::ReceiveChannelMessage(loader_socket_, m, text, false);
            if (r == pc::ChannelRead::kNone) break;
            quiet_since = pc::HostMillis();
            if (r == pc::ChannelRead::kClosed) {
                close(loader_socket_);
                loader_socket_ = -1;
                if (window_) window_->Speaker(0);
                return;
            }
            switch (m.kind) {
                case pc::ChannelMessage::kFrame: {
                    // The picture is copied out of the channel's memory and
                    // the menu told at once that it may draw the next one
                    // there, while this one goes to the server.
                    const bool fits = window_ && m.x > 0 && m.y > 0 && m.x <= pc::kChannelWidth &&
                                      m.y <= pc::kChannelHeight;
                    if (fits) {
                        shown.assign(picture_->rgb, picture_->rgb + m.x * m.y * 3);
                        shown_w = m.x;
                        shown_h = m.y;
                    }
                    pc::ChannelMessage ack;
                    ack.kind = pc::ChannelMessage::kFrameShown;
                    pc::SendChannelMessage(loader_socket_, ack);
                    if (fits) window_->Show(shown.data(), shown_w, shown_h);
                    if (std::exchange(close_due, false)) sink.Close();
                    break;
                }
                case pc::ChannelMessage::kSpeaker:
                    if (window_) window_->Speaker(m.hz);
                    break;
                case pc::ChannelMessage::kWarp:
                    if (window_)
                        window_->WarpPointer(static_cast<float>(m.x), static_cast<float>(m.y));
                    break;
                case pc::ChannelMessage::kWaiting:
                    script_.ServeMenu(loader_socket_);
                    break;
                default:
                    break;  // nothing the loader acts on
            }
        }
    }
}

void Display::InvalidateChangedUnderlines() {
    if (!underlines_ ||
        std::equal(shown_underlines_.begin(), shown_underlines_.end(), underlines_)) {
        return;
    }
    for (size_t cell = 0; cell < shown_underlines_.size(); ++cell) {
        if (shown_underlines_[cell] == underlines_[cell]) continue;
        shown_underlines_[cell] = underlines_[cell];
        text_view_.InvalidateCell(static_cast<int>(cell));
    }
}

bool Display::LineSizesChanged() {
    if (!line_sizes_ ||
        std::equal(shown_line_sizes_.begin(), shown_line_sizes_.end(), line_sizes_)) {
        return false;
    }
    std::copy_n(line_sizes_, shown_line_sizes_.size(), shown_line_sizes_.begin());
    return true;
}

bool Display::AnyDoubleSizeRow() const {
    return std::any_of(shown_line_sizes_.begin(), shown_line_sizes_.end(),
                       [](uint8_t size) { return size != kSingleSize; });
}

bool Display::GuestArea(int& width, int& height) {
    width = height = 0;
    return window_ && window_->GuestArea(width, height);
}

void Display::BeginGuest(const std::string& window_class) {
    if (window_) window_->BeginGuest(window_class);
}

void Display::EndGuest() {
    if (window_) window_->EndGuest();
}

int Display::ShowTextScreen() {
    if (!window_) return -1;
    const uint64_t now = pc::HostMillis();
    if (!program_seen_) {
        program_seen_ = true;
        program_seen_ms_ = now;
    }
    if (now - program_seen_ms_ < program_shown_after_ms_) {
        text_pending_ = true;
        return static_cast<int>(program_shown_after_ms_ - (now - program_seen_ms_));
    }
    text_pending_ = false;
    InvalidateChangedUnderlines();
    if (LineSizesChanged()) text_view_.Invalidate();
    pc::ShowDosTextScreen();
    // The frame clock's phases count only where something blinks; else the
    // picture holds still, the cursor steady as xterm's, and nothing wakes
    // the loader to draw it again.
    const bool blinks = TextBlinks();
    if (!blinks) pc::Vga().SetFramePhases(true, true);
    if (text_view_.Due(window_->TakeRedraw())) {
        // A row of double size is stretched over the picture as drawn, so
        // a screen that holds one is drawn whole, not by its changed cells.
        if (AnyDoubleSizeRow()) text_view_.Invalidate();
        int w = 0, h = 0;
        const std::vector<uint8_t>& rgb = text_view_.Take(w, h);
        window_->ShowChanged(rgb.data(), w, h, text_view_.Changed());
    }
    return text_view_.PendingMs(blinks);
}

bool Display::TextBlinks() const {
    if (term_ && term_->CursorBlinks()) return true;
    // Attribute bit 7: a blinking character in mode 03h. The screen is
    // looked at eight bytes at a time, the attributes' bits 7 in one mask.
    static_assert(Terminal::kRows * Terminal::kColumns * 2 % sizeof(uint64_t) == 0);
    static const uint64_t kBlinkBits = [] {
        const uint8_t bytes[sizeof(uint64_t)] = {0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80};
        uint64_t mask = 0;
        std::memcpy(&mask, bytes, sizeof mask);
        return mask;
    }();
    const uint8_t* cells = pc::LowMemory() + 0xB8000;
    uint64_t any = 0;
    for (int i = 0; i < Terminal::kRows * Terminal::kColumns * 2; i += 8) {
        uint64_t word;
        std::memcpy(&word, cells + i, sizeof word);
        any |= word;
    }
    return (any & kBlinkBits) != 0;
}

void Display::ScreenChanged() {
    ShowTextScreen();
}

uint8_t Display::HeldModifiers() {
    return window_ ? window_->HeldModifiers() : script_.HeldModifiers();
}

void Display::Wait(Terminal& term, std::span<const int> fds, int timeout_ms) {
    term_ = &term;
    TerminalSink sink(term, window_.get(), child_, closed_while_program_);
    if (window_) window_->Pump(sink);
    underlines_ = term.UnderlineMap();
    line_sizes_ = term.LineSizes();
    int64_t due = script_.ProgramDueMs(term);
    if (due == 0) {
        if (!script_.ServeProgram(term) && script_.Ended() && Headless() && stop_) *stop_ = SIGHUP;
        return;
    }
    int timeout = Earlier(timeout_ms, due);
    timeout = Earlier(timeout, ShowTextScreen());
    int window_fd = -1;
    bool queued = false;
    if (window_) {
        window_fd = window_->EventFd();
        if (window_fd < 0) timeout = Earlier(timeout, kWindowPollMs);
        // Showing the screen may have read events off the connection.
        queued = window_->EventsQueued();
        if (queued) timeout = 0;
    }
    bool window_ready = false;
    WaitReadable(fds, timeout, window_fd, &window_ready);
    // The window's input is taken as soon as it comes. A wake by the
    // program's output alone goes straight to showing it: nothing came on
    // the window's connection, and the next wait takes the input first.
    if (window_ && (queued || window_ready || window_fd < 0)) window_->Pump(sink);
}

}  // namespace loader
