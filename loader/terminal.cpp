#include "loader/terminal.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "loader/dos_screen.h"
#include "loader/pty_program.h"

namespace loader {

namespace {

// libvterm answers and keys as xterm does; xterm-256color is in every
// terminfo database and lets programs use the 256 colours that the screen
// brings down to the nearest of its 16.
constexpr const char* kTermName = "xterm-256color";
// Output is read in slices of this size, so that keys and the screen keep
// up with a program that prints without end.
constexpr std::size_t kReadSlice = 64 * 1024;
// Where the host cannot tell a program's end by a descriptor, the loop looks
// this often.
constexpr int kReapPollMs = 20;
// Even with nothing to wait for, the loop looks at the stop flag this often
// (a signal that came just before the wait began does not interrupt it).
constexpr int kLongestWaitMs = 1000;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool WaitReadable(std::span<const int> fds, int timeout_ms, int extra_fd) {
    pollfd p[8];
    nfds_t n = 0;
    for (int fd : fds) {
        if (fd >= 0 && n < 7) p[n++] = pollfd{fd, POLLIN, 0};
    }
    if (extra_fd >= 0) p[n++] = pollfd{extra_fd, POLLIN, 0};
    return poll(p, n, timeout_ms) > 0;
}

void HeadlessInput::Wait(Terminal&, std::span<const int> fds, int timeout_ms) {
    WaitReadable(fds, timeout_ms);
}

struct Terminal::Session {
    PtyProgram program;
    int64_t last_output_ms = 0;
    std::string pending;  // bytes for the program that the terminal did not take yet
    bool show_output = true;
};

Terminal::Terminal() : screen_(std::make_unique<DosScreen>()) {}
Terminal::~Terminal() = default;

void Terminal::Restore() {
    screen_->Restore();
}

void Terminal::Print(std::string_view text) {
    // The loader's lines end in "\n" alone; the terminal needs the carriage
    // return that a program's terminal adds itself.
    std::string bytes;
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    screen_->Feed(bytes);
    screen_->Present();
}

void Terminal::PrintLine(std::string_view text) {
    if ((screen_->CursorWord() & 0xFF) != 0) Print("\n");
    Print(text);
    Print("\n");
}

namespace {

// Set 1 make codes of the keys that only change what other keys type.
bool IsShiftOrLock(uint8_t scan) {
    switch (scan) {
        case 0x1D:  // Ctrl
        case 0x2A:  // left Shift
        case 0x36:  // right Shift
        case 0x38:  // Alt
        case 0x3A:  // Caps Lock
        case 0x45:  // Num Lock
        case 0x46:  // Scroll Lock
            return true;
        default:
            return false;
    }
}

}  // namespace

void Terminal::Key(uint8_t scan, bool pressed, uint8_t character) {
    screen_->Key(scan, pressed, character);
    if (key_wanted_ && pressed && (character != 0 || (scan != 0 && !IsShiftOrLock(scan)))) {
        key_seen_ = true;
    }
    std::string out = screen_->TakeOutput();
    if (!session_ || session_->program.ended()) return;
    session_->pending += out;
    session_->program.Write(session_->pending);
}

void Terminal::ReleaseModifiers() {
    screen_->ReleaseModifiers();
}

std::vector<pc::ScrollbackCells> Terminal::HistoryRows() const {
    static_assert(pc::kScrollbackColumns == DosScreen::kColumns);
    std::vector<pc::ScrollbackCells> rows;
    pc::ScrollbackCells cells;
    for (int line = -1; rows.size() < pc::kScrollbackMaxRows; --line) {
        if (!screen_->HistoryCells(line, cells.data())) break;
        rows.push_back(cells);
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

bool Terminal::ProgramRunning() const {
    return key_wanted_ || (session_ && !session_->program.ended());
}

bool Terminal::ShowsOutput() const {
    return key_wanted_ || (session_ && session_->show_output);
}

int64_t Terminal::QuietMs() const {
    if (key_wanted_) return NowMs() - key_wait_since_ms_;
    if (!session_) return 0;
    return NowMs() - session_->last_output_ms;
}

bool Terminal::WaitKey(TerminalInput& input, volatile sig_atomic_t* stop) {
    screen_->Restore();
    screen_->TakeOutput();
    input.ScreenChanged();
    key_wanted_ = true;
    key_seen_ = false;
    key_wait_since_ms_ = NowMs();
    while (!key_seen_ && !(stop && *stop)) input.Wait(*this, {}, kLongestWaitMs);
    key_wanted_ = false;
    screen_->TakeOutput();  // what the key would have sent goes nowhere
    return key_seen_;
}

ProgramEnd Terminal::Run(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir, TerminalInput& input, StopSignals signals,
                         bool show_output) {
    ProgramEnd end;
    screen_->Restore();
    screen_->TakeOutput();  // nothing typed before the start is for the program
    session_ = std::make_unique<Session>();
    Session& s = *session_;
    s.show_output = show_output;
    if (!s.program.Start(program, args, dir, kRows, kColumns, kTermName, signals.child, show_output,
                         end.error)) {
        session_.reset();
        return end;
    }
    end.started = true;
    s.last_output_ms = NowMs();
    std::string output;
    for (;;) {
        output.clear();
        s.program.Read(output, kReadSlice);
        if (!output.empty()) {
            s.last_output_ms = NowMs();
            screen_->Feed(output);
            // Answers to the program's queries go back at once.
            s.pending += screen_->TakeOutput();
        }
        s.program.Write(s.pending);
        if (screen_->Changed()) {
            screen_->Present();
            input.ScreenChanged();
        }
        if (s.program.Reap()) {
            // What the program wrote before it ended is still to be read.
            output.clear();
            s.program.Read(output, kReadSlice);
            screen_->Feed(output);
            break;
        }
        if (signals.stop && *signals.stop) {
            end.stopped = true;
            break;
        }
        // A slice that filled up means more is waiting: no wait then.
        if (output.size() >= kReadSlice) continue;
        int timeout = s.program.end_fd() >= 0 ? kLongestWaitMs : kReapPollMs;
        if (!s.pending.empty() && timeout > kReapPollMs) timeout = kReapPollMs;
        const int fds[2] = {s.program.master(), s.program.end_fd()};
        input.Wait(*this, fds, timeout);
    }
    if (signals.child) *signals.child = 0;
    end.status = s.program.status();
    screen_->TakeOutput();
    screen_->Present();
    input.ScreenChanged();
    session_.reset();
    return end;
}

}  // namespace loader
