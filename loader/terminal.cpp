#include "loader/terminal.h"

#include <poll.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>

#include "loader/dos_screen.h"
#include "loader/pty_program.h"

namespace loader {

namespace {

// libvterm answers and keys as xterm does; xterm-256color is in every
// terminfo database and lets programs use the 256 colours that the screen
// brings down to the nearest of its 16.
constexpr const char* kTermName = "xterm-256color";
// Output is read in batches of at most this size; between two the input is
// looked at, so that keys keep up with a program that prints without end.
constexpr std::size_t kReadSlice = 64 * 1024;
// While output keeps coming the screen goes to low memory (and the display)
// at most once a frame of 1/60 s.
constexpr int64_t kPresentEveryMs = 16;
// What waits for a program that does not read its terminal (answers to its
// queries, keys) is kept up to this much; older answers are dropped.
constexpr std::size_t kMostPending = 64 * 1024;
// A pause in the output this long starts a new run of output (BusyMs).
constexpr int64_t kOutputPauseMs = 100;
// Where the host cannot tell a program's end by a descriptor, the loop looks
// this often.
constexpr int kReapPollMs = 20;
// Even with nothing to wait for, the loop looks at the stop flag this often
// (a signal that came just before the wait began does not interrupt it),
// unless the flag comes with a descriptor that wakes the wait.
constexpr int kLongestWaitMs = 1000;

// How long a wait with nothing else to wait for may sleep: for ever when the
// stop flag comes with its descriptor, else until the flag is looked at.
int StopWaitMs(const StopSignals& signals) {
    return signals.wake_fd >= 0 ? -1 : kLongestWaitMs;
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool WaitReadable(std::span<const int> fds, int timeout_ms, int extra_fd, bool* extra_ready) {
    pollfd p[8];
    nfds_t n = 0;
    for (int fd : fds) {
        if (fd >= 0 && n < 7) p[n++] = pollfd{fd, POLLIN, 0};
    }
    if (extra_fd >= 0) p[n++] = pollfd{extra_fd, POLLIN, 0};
    const bool ready = poll(p, n, timeout_ms) > 0;
    if (extra_ready) *extra_ready = ready && extra_fd >= 0 && p[n - 1].revents != 0;
    return ready;
}

void HeadlessInput::Wait(Terminal&, std::span<const int> fds, int timeout_ms) {
    WaitReadable(fds, timeout_ms);
}

// The bytes for the program that its terminal did not take yet, in the
// pieces they came in (one answer, one key's sequence), so that only whole
// ones are dropped when too many wait.
class PendingInput {
  public:
    void Add(std::string bytes) {
        if (bytes.empty()) return;
        bytes_ += bytes.size();
        parts_.push_back(std::move(bytes));
        // A piece the terminal took part of stays, its rest must follow.
        while (bytes_ > kMostPending && parts_.size() > 1) {
            auto oldest = parts_.begin() + (front_started_ ? 1 : 0);
            bytes_ -= oldest->size();
            parts_.erase(oldest);
        }
    }
    void WriteTo(PtyProgram& program) {
        while (!parts_.empty()) {
            std::string& front = parts_.front();
            const std::size_t before = front.size();
            program.Write(front);
            bytes_ -= before - front.size();
            if (!front.empty()) {
                front_started_ = front_started_ || front.size() != before;
                return;
            }
            parts_.pop_front();
            front_started_ = false;
        }
    }
    bool empty() const { return parts_.empty(); }

  private:
    std::deque<std::string> parts_;
    std::size_t bytes_ = 0;
    bool front_started_ = false;
};

struct Terminal::Session {
    std::unique_ptr<PtyProgram> program;
    int64_t last_output_ms = 0;
    int64_t busy_since_ms = 0;
    PendingInput pending;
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

void Terminal::SendOutput() {
    std::string out = screen_->TakeOutput();
    if (!session_ || session_->program->ended()) return;
    session_->pending.Add(std::move(out));
    session_->pending.WriteTo(*session_->program);
}

void Terminal::Key(uint8_t scan, bool pressed, uint8_t character) {
    pc::HostKeyEvent key;
    if (screen_->TrackPcKey(scan, pressed, character, key)) HostKey(key);
}

void Terminal::ReleaseModifiers() {
    screen_->ReleaseModifiers();
}

int Terminal::CreateHistoryFile() const {
    static_assert(pc::kScrollbackColumns == DosScreen::kColumns);
    const int rows = std::min<int>(screen_->HistoryLines(), pc::kScrollbackMaxRows);
    if (rows <= 0) return -1;
    return pc::CreateScrollbackFile(
        static_cast<uint32_t>(rows), [this, rows](uint32_t i, uint8_t* cells) {
            // Row 0 is the oldest kept: `rows` lines above the screen.
            if (!screen_->HistoryCells(static_cast<int>(i) - rows, cells)) {
                std::fill(cells, cells + pc::kScrollbackRowBytes, 0);
            }
        });
}

void Terminal::SetModifiers(uint8_t mods) {
    screen_->SetModifiers(mods);
}

Terminal::KeyAction Terminal::HostKey(const pc::HostKeyEvent& key) {
    namespace mod = pc::host_mod;
    using pc::KeyName;
    // A key with a meaning of its own, not Shift, Ctrl, Alt or a lock alone,
    // ends a wait for a key.
    if (key_wanted_ && (key.key != KeyName::kNone || !key.text.empty())) key_seen_ = true;
    const int mods = key.mods & (mod::kShift | mod::kCtrl | mod::kAlt);
    if (mods == mod::kShift && (key.key == KeyName::kPageUp || key.key == KeyName::kPageDown) &&
        !screen_->CurrentModes().alt_screen) {
        screen_->ScrollView(key.key == KeyName::kPageUp ? kRows : -kRows);
        return KeyAction::kNone;
    }
    if (mods == mod::kShift && key.key == KeyName::kInsert) return KeyAction::kPastePrimary;
    if (mods == (mod::kShift | mod::kCtrl) && key.key == KeyName::kChar) {
        if (key.ch == 'c' || key.ch == 'C') return KeyAction::kCopy;
        if (key.ch == 'v' || key.ch == 'V') return KeyAction::kPasteClipboard;
    }
    screen_->HostKey(key);
    const std::string sent = screen_->TakeOutput();
    if (sent.empty()) return KeyAction::kNone;
    // Typing shows the live screen again.
    screen_->ScrollViewToBottom();
    if (session_ && !session_->program->ended()) {
        session_->pending.Add(sent);
        session_->pending.WriteTo(*session_->program);
        // The kernel echoes the key in a worker it wakes on this processor,
        // where it would wait for the rest of this wake: it goes first.
        sched_yield();
    }
    return KeyAction::kNone;
}

void Terminal::Paste(std::string_view utf8) {
    if (utf8.size() > kPasteLimit) {
        std::fprintf(stderr,
                     "dorvek: a paste of %zu bytes is more than the 1 MB a paste may be; "
                     "nothing was pasted\n",
                     utf8.size());
        return;
    }
    screen_->ScrollViewToBottom();
    screen_->Paste(utf8);
    SendOutput();
}

void Terminal::ShowSelection() {
    const CellRange r = selection_.Range([this](int line) { return screen_->LineText(line); });
    screen_->SetHighlight(r.start.line, r.start.col, r.end.line, r.end.col);
}

std::string Terminal::SelectionText() const {
    const LineSource text = [this](int line) { return screen_->LineText(line); };
    return Selection::Text(selection_.Range(text), text);
}

int Terminal::CharacterColumn(int row, int col) const {
    if (row < 0 || row >= kRows) return col;
    return screen_->LineSizes()[row] == kSingleSize ? col : col / 2;
}

Terminal::MouseResult Terminal::MouseButton(int button, bool pressed, int row, int col,
                                            uint8_t mods, int clicks) {
    col = CharacterColumn(row, col);
    MouseResult result;
    const DosScreen::Modes modes = screen_->CurrentModes();
    const bool shift = mods & pc::host_mod::kShift;
    if (modes.mouse != 0 && !shift) {
        screen_->MouseMove(row, col, mods);
        screen_->MouseButton(button, pressed, mods);
        SendOutput();
        return result;
    }
    const CellPos at{row - screen_->ViewOffset(), col};
    switch (button) {
        case 1:
            if (pressed) {
                selection_.Press(at, clicks);
            } else {
                result.selected = SelectionText();
            }
            ShowSelection();
            break;
        case 2:
            result.paste_primary = pressed;
            break;
        case 4:
        case 5:
            // The wheel moves three lines a notch, as in xterm.
            if (pressed && !modes.alt_screen) screen_->ScrollView(button == 4 ? 3 : -3);
            break;
        default:
            break;
    }
    return result;
}

void Terminal::MouseMotion(int row, int col, uint8_t mods, int buttons) {
    col = CharacterColumn(row, col);
    const DosScreen::Modes modes = screen_->CurrentModes();
    if (modes.mouse != 0 && !(mods & pc::host_mod::kShift)) {
        screen_->MouseMove(row, col, mods);
        SendOutput();
        return;
    }
    if (!(buttons & 1)) return;
    selection_.Drag({row - screen_->ViewOffset(), col});
    ShowSelection();
}

const uint8_t* Terminal::UnderlineMap() const {
    return screen_->UnderlineMap();
}

const uint8_t* Terminal::LineSizes() const {
    return screen_->LineSizes();
}

bool Terminal::ProgramRunning() const {
    return key_wanted_ || (session_ && !session_->program->ended());
}

bool Terminal::ShowsOutput() const {
    return key_wanted_ || (session_ && session_->show_output);
}

int64_t Terminal::QuietMs() const {
    if (key_wanted_) return NowMs() - key_wait_since_ms_;
    if (!session_) return 0;
    return NowMs() - session_->last_output_ms;
}

bool Terminal::WaitKey(TerminalInput& input, const StopSignals& signals) {
    screen_->Restore();
    screen_->TakeOutput();
    input.ScreenChanged();
    key_wanted_ = true;
    key_seen_ = false;
    key_wait_since_ms_ = NowMs();
    const int fds[1] = {signals.wake_fd};
    while (!key_seen_ && !(signals.stop && *signals.stop))
        input.Wait(*this, fds, StopWaitMs(signals));
    key_wanted_ = false;
    screen_->TakeOutput();  // what the key would have sent goes nowhere
    return key_seen_;
}

bool Terminal::CursorBlinks() const {
    const DosScreen::Modes modes = screen_->CurrentModes();
    return modes.cursor_visible && modes.cursor_blink;
}

int64_t Terminal::BusyMs() const {
    if (!session_ || QuietMs() >= kOutputPauseMs) return 0;
    return NowMs() - session_->busy_since_ms;
}

void Terminal::PrepareProgram() {
    if (ahead_ || session_) return;
    auto program = std::make_unique<PtyProgram>();
    if (program->Prepare(kRows, kColumns)) ahead_ = std::move(program);
}

void Terminal::EndPreparedProgram() {
    ahead_.reset();
}

ProgramEnd Terminal::Run(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir, TerminalInput& input, StopSignals signals,
                         bool show_output) {
    ProgramEnd end;
    screen_->ScrollViewToBottom();
    selection_.Clear();
    ShowSelection();
    screen_->Restore();
    screen_->TakeOutput();  // nothing typed before the start is for the program
    screen_->SetModifiers(input.HeldModifiers());
    session_ = std::make_unique<Session>();
    Session& s = *session_;
    s.program = ahead_ ? std::move(ahead_) : std::make_unique<PtyProgram>();
    s.show_output = show_output;
    if (!s.program->Start(program, args, dir, kRows, kColumns, kTermName, signals.child,
                          show_output, end.error)) {
        session_.reset();
        return end;
    }
    end.started = true;
    s.last_output_ms = s.busy_since_ms = NowMs();
    int64_t presented_ms = 0;
    std::string output;
    for (;;) {
        output.clear();
        s.program->Read(output, kReadSlice);
        const int64_t now = NowMs();
        if (!output.empty()) {
            if (now - s.last_output_ms >= kOutputPauseMs) s.busy_since_ms = now;
            s.last_output_ms = now;
            screen_->Feed(output);
            // Answers to the program's queries go back at once.
            s.pending.Add(screen_->TakeOutput());
        }
        s.pending.WriteTo(*s.program);
        // A batch that filled up means more is waiting.
        const bool more = output.size() >= kReadSlice;
        if (screen_->Changed() && (!more || now - presented_ms >= kPresentEveryMs)) {
            screen_->Present();
            presented_ms = now;
            input.ScreenChanged();
        }
        if (s.program->Reap()) {
            // What the program wrote before it ended is still to be read.
            output.clear();
            s.program->Read(output, kReadSlice);
            screen_->Feed(output);
            break;
        }
        if (signals.stop && *signals.stop) {
            end.stopped = true;
            break;
        }
        // The input is looked at between any two batches; with more output
        // waiting it is not waited for.
        int timeout = s.program->end_fd() < 0 ? kReapPollMs : StopWaitMs(signals);
        if (!s.pending.empty() && (timeout < 0 || timeout > kReapPollMs)) timeout = kReapPollMs;
        if (more) timeout = 0;
        const int fds[3] = {s.program->master(), s.program->end_fd(), signals.wake_fd};
        input.Wait(*this, fds, timeout);
    }
    if (signals.child) *signals.child = 0;
    end.status = s.program->status();
    screen_->TakeOutput();
    screen_->SetModifiers(input.HeldModifiers());
    // The last screen is the live one, whatever the user scrolled to: it is
    // the screen the next menu keeps, with the history above it.
    screen_->ScrollViewToBottom();
    screen_->Present();
    input.ScreenChanged();
    session_.reset();
    return end;
}

}  // namespace loader
