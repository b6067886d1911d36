// The loader's terminal: the DOS screen of the whole session and the
// pseudo-terminal that a chosen command runs on.
//
// The screen is a terminal emulator (libvterm) of 80 x 25 cells that lives
// as long as the loader. Whatever is written to it, by a program or by the
// loader itself, is kept in low memory as the DOS text screen of mode 03h:
// the cells at B800:0000 (character in code page 437, attribute from the 16
// text colours) and the cursor in the BIOS data area (0040:0050 position of
// page 0, 0040:0060 shape, bit 5 of the high byte hiding it). Low memory is
// brought up to date before Print, PrintLine or Run returns, and, while a
// program runs, after each batch of its output, before TerminalInput's
// ScreenChanged is called. Between runs the menu owns the text screen and
// may change it and the video mode; Restore writes the terminal's screen
// back, and Run does so itself before the program starts. When a program
// ends its last screen stays in low memory: the next start of the menu saves
// that screen, so View OS Screen shows what the program printed.
//
// A command runs on a new pseudo-terminal of 80 x 25, the controlling
// terminal of a session of its own, in the terminal's foreground process
// group, in the directory given, with the loader's environment except TERM
// (xterm-256color: the key sequences libvterm sends and the controls it
// understands are xterm's), COLORFGBG (7;0: light grey on black, for
// programs that choose their colours by the background) and COLUMNS/LINES
// (dropped, the window size says 80 x 25). Its output is read without
// blocking and fed to the emulator; the emulator's answers to the program's
// queries (cursor position, device attributes) go back to the program as a
// terminal's would; for a program that does not read them at most 64 KB
// wait, older answers are dropped. Output is read in batches between which
// keys are taken, and shown at most once a frame while it keeps coming. The
// session is led by a small keeper process, the loader's child, which ends
// as the program did and passes SIGTERM and SIGHUP on to it; since the
// keeper takes the foreground back before it ends, programs the command
// left running in the background are not hung up and live on, as after a
// command in any terminal. Only standard input, output and error (the
// terminal) are open in the program. The terminal reaps every process that
// ends meanwhile (the loader is the subreaper of what its commands leave
// behind), not only the program.
//
// Keys reach the program as xterm sends them (term_keys.h): HostKey takes
// the window's keys with the text its layout typed and the modifiers held at
// the press; Key takes the emulated PC's key events of the script (scan code
// set 1 with the character, as pc::HostKey does) and keeps the shift state
// from the Shift, Ctrl and Alt keys. Either way a program starts and ends
// with the modifiers the input holds then (TerminalInput::HeldModifiers).
// Ctrl-C is byte 03h, which the pseudo-terminal turns into SIGINT for the
// program, never for the loader. The mouse goes to a program that asked for
// reports, else it selects (selection.h); pastes are bracketed when asked.
// A program stopped by job control (SIGTSTP, SIGTTIN, SIGTTOU) is resumed
// at once by the keeper, with a line on the screen: there is no shell to
// return to.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "loader/selection.h"
#include "platform/host/scrollback.h"
#include "platform/host/window.h"

namespace loader {

class DosScreen;
class Terminal;

// Where a running program's terminal takes its keys from while it waits for
// the program: the window, the script, or nothing (HeadlessInput).
class TerminalInput {
  public:
    virtual ~TerminalInput() = default;
    // Waits at most timeout_ms milliseconds (-1: no limit) for one of `fds`
    // to become readable (the program's output, its end) or for input, which
    // it hands to term.Key(...). Returns as soon as either happened; it may
    // return early for any other reason too (a signal). The terminal reads
    // the program's output itself after Wait returns.
    virtual void Wait(Terminal& term, std::span<const int> fds, int timeout_ms) = 0;
    // The text screen in low memory changed: a display can present it.
    virtual void ScreenChanged() {}
    // The Shift, Ctrl and Alt keys held now (pc::host_mod bits): a program
    // starts, and the one that ended leaves, with the keys as they are, not
    // as presses it saw left them.
    virtual uint8_t HeldModifiers() { return 0; }
};

// No keys at all: Wait only polls the descriptors.
class HeadlessInput : public TerminalInput {
  public:
    void Wait(Terminal& term, std::span<const int> fds, int timeout_ms) override;
};

// poll() for readability of `fds` (negative entries are skipped), at most
// timeout_ms; true when one is readable. EINTR counts as a return.
// `extra_ready`, when given, tells whether `extra_fd` was readable.
bool WaitReadable(std::span<const int> fds, int timeout_ms, int extra_fd = -1,
                  bool* extra_ready = nullptr);

// How a run ended.
struct ProgramEnd {
    bool started = false;
    uint16_t error = 0;    // the DOS code of a start failure (2 not found, 5 access denied, ...)
    int status = 0;        // the waitpid status once it started and ended
    bool stopped = false;  // Run returned on the stop flag; the program may still run
};

// The loader's stop signal handling: while a program runs its process id is
// in *child (so a handler can pass SIGTERM or SIGHUP on), and Run returns
// as soon as *stop is non-zero. SIGTERM and SIGHUP are blocked from just
// before the fork until *child is set, so none is lost.
struct StopSignals {
    volatile pid_t* child = nullptr;
    volatile sig_atomic_t* stop = nullptr;
    // Readable once *stop is set (the handler writes to a pipe), so that the
    // wait for the program needs no timeout to see the flag; -1 for none,
    // and the flag is then looked at every second.
    int wake_fd = -1;
};

class PtyProgram;

class Terminal {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    // A blank screen with the cursor at the top left; low memory is not
    // touched until Restore, Print, PrintLine or Run.
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Sets the BIOS data area of colour text mode 03h (80 x 25 with the
    // 8 x 16 font) and writes the whole screen and the cursor into low memory.
    void Restore();

    // The loader's own text, UTF-8, written to the screen as a program's
    // output would be ("\n" starts a new line, long lines wrap, the screen
    // scrolls at the bottom).
    void Print(std::string_view text);
    // Text on a line of its own: a new line first unless the cursor is at
    // the left edge, and one after it.
    void PrintLine(std::string_view text);

    // One key event of the emulated PC. scan: set 1 code (0 for text with no
    // key of its own); character: code page 437, 0 when the key has none.
    // What a terminal sends for it goes to the running program; with none
    // running it is dropped (the shift state is still kept).
    void Key(uint8_t scan, bool pressed, uint8_t character);
    // Forgets the Shift, Ctrl and Alt keys held (for a display that lost the
    // keyboard without their releases).
    void ReleaseModifiers();
    // One byte per cell of the text screen in low memory, row by row: 1
    // where the cell is underlined, which mode 03h cannot show and the
    // display draws.
    const uint8_t* UnderlineMap() const;
    // One byte per row of the text screen: how the display draws it, single
    // size, double width or the top or bottom half of double height
    // (LineSize, term_grid.h).
    const uint8_t* LineSizes() const;
    // The Shift, Ctrl and Alt keys as the host holds them now.
    void SetModifiers(uint8_t mods);

    // A key of the host's keyboard (term_keys.h has the bytes). Shift+PgUp
    // and Shift+PgDn scroll the view a page into the scrollback and back
    // (not on the alternate screen, which has none); any other key goes to
    // the program and brings the view back to the live screen. What the
    // display must do for the clipboard keys is returned.
    enum class KeyAction { kNone, kCopy, kPastePrimary, kPasteClipboard };
    KeyAction HostKey(const pc::HostKeyEvent& key);

    // Pasted text (UTF-8) to the program, bracketed when it asked for that.
    // A paste larger than kPasteLimit is refused whole, with a message on
    // standard error.
    static constexpr std::size_t kPasteLimit = 1 << 20;
    void Paste(std::string_view utf8);

    // The mouse in cells of the screen (0-based row and column). A program
    // that asked for mouse reports gets them (buttons 1-3, the wheel as 4 and
    // 5); with Shift, or when it did not ask, the left button selects (1, 2
    // or 3 clicks: characters, words, lines), the middle one pastes the
    // primary selection and the wheel scrolls the view. On a row of double
    // width or height the character under the mouse is at half the column.
    struct MouseResult {
        std::string selected;  // a selection was made: for the primary selection
        bool paste_primary = false;
    };
    MouseResult MouseButton(int button, bool pressed, int row, int col, uint8_t mods, int clicks);
    // buttons: bit 0 left, 1 middle, 2 right held.
    void MouseMotion(int row, int col, uint8_t mods, int buttons);
    // The text selected now ("" for none), for the clipboard.
    std::string SelectionText() const;

    // The pseudo-terminal and the keeper of the next Run made ahead, while
    // nothing runs (PtyProgram::Prepare), unless they are made already;
    // EndPreparedProgram ends them (the loader stops), as the end of the
    // terminal does.
    void PrepareProgram();
    void EndPreparedProgram();

    // Restores the screen, runs `program` (args[0] is its name) in `dir`
    // (empty: the loader's own) on a new pseudo-terminal and returns when it
    // ended, or at once when it could not start (the DOS code from
    // loader::ExecErrorCode; 3 for a directory it could not enter).
    // The screen is in low memory when it returns.
    // With show_output false the program's standard output and error go
    // nowhere; it still reads the terminal's keys.
    ProgramEnd Run(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir, TerminalInput& input, StopSignals signals = {},
                   bool show_output = true);

    // The rows that scrolled off above the screen, oldest first, as the
    // text screen would show them (at most the newest
    // pc::kScrollbackMaxRows), in a new memory file for the next menu's
    // View OS Screen; -1 when there are none or the file cannot be made.
    int CreateHistoryFile() const;

    // Waits for a key with no program running, the screen as it stands, as
    // DOS's "Press any key" does: the display shows the screen and hands its
    // keys here, and the script's steps come as they come to a program (the
    // wait counts as a program that writes nothing). Shift, Ctrl, Alt and the
    // lock keys alone are no key. True for a key; false when it returned on
    // the stop flag (`signals.child` is not used: no program runs).
    bool WaitKey(TerminalInput& input, const StopSignals& signals);

    // While Run runs (for TerminalInput and the script): whether the program
    // still runs, and the milliseconds since it last wrote anything (since
    // its start when it has written nothing yet). A program counts as
    // waiting for the script once it has been quiet for 100 ms.
    bool ProgramRunning() const;
    int64_t QuietMs() const;
    // How long the program has been writing with no pause of 100 ms or more
    // (0 while it is quiet): a program that floods the terminal never waits.
    int64_t BusyMs() const;
    // The cursor is shown and the program asked for it to blink (a display
    // that draws a steady cursor otherwise needs no timer for it).
    bool CursorBlinks() const;
    // False while a program runs whose output is not shown (Run's
    // show_output): its quiet says nothing about whether it waits, so the
    // script waits for its end.
    bool ShowsOutput() const;

  private:
    // The column of the character drawn at screen cell (row, col) of the
    // view: half `col` on a double-size row.
    int CharacterColumn(int row, int col) const;
    struct Session;
    // Sends what the screen queued for the program.
    void SendOutput();
    void ShowSelection();

    std::unique_ptr<DosScreen> screen_;
    Selection selection_;
    std::unique_ptr<Session> session_;   // while Run runs
    std::unique_ptr<PtyProgram> ahead_;  // PrepareProgram's
    bool key_wanted_ = false;            // while WaitKey waits
    bool key_seen_ = false;
    int64_t key_wait_since_ms_ = 0;
};

}  // namespace loader
