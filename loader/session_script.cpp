/*
 * Hands a script's steps one at a time to whichever side is ready: the menu, as messages over a
 * socket, or a program, as calls on its terminal. Both ServeMenu and ServeProgram draw from Next,
 * so they share the script's position, the held modifier keys and the end of a running wait. For a
 * program, the caller is expected to ask ProgramDueMs first, since ServeProgram takes the next
 * step without checking whether it is due.
 */
#include "loader/session_script.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "loader/cell_map.h"
#include "loader/terminal.h"
#include "platform/base/us_keyboard.h"
#include "platform/devices/vga.h"
#include "platform/devices/video_bios.h"
#include "platform/host/display_channel.h"
#include "platform/host/screenshot.h"

namespace loader {

namespace {
// Steady time: a change of the system's clock neither stretches nor cuts short a wait.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

bool SessionScript::Init() {
    const char* given = std::getenv("DORVEK_SCRIPT");
    // An unset or empty variable is no failure: Init succeeds and the script stays inactive.
    if (!given || !*given) return true;
    if (!runner_.Load(pc::ScriptFileFor(given), given)) return false;
    active_ = true;
    return true;
}

int64_t SessionScript::BusyMs() const {
    const int64_t now = NowMs();
    return now < wait_until_ ? wait_until_ - now : 0;
}

// The two Shift keys are kept apart, so releasing one while the other is down leaves Shift held.
void SessionScript::Track(const pc::ScriptEvent& e) {
    if (e.kind != pc::ScriptEvent::kKey) return;
    namespace s = pc::scan;
    if (e.scan == s::kLeftShift) lshift_ = e.pressed;
    if (e.scan == s::kRightShift) rshift_ = e.pressed;
    if (e.scan == s::kCtrl) ctrl_ = e.pressed;
    if (e.scan == s::kAlt) alt_ = e.pressed;
}

uint8_t SessionScript::HeldModifiers() const {
    namespace mod = pc::host_mod;
    return static_cast<uint8_t>((lshift_ || rshift_ ? mod::kShift : 0) | (ctrl_ ? mod::kCtrl : 0) |
                                (alt_ ? mod::kAlt : 0));
}

// Every step passes through here, so the modifiers are tracked whether the menu or a program gets
// it. The first call that finds no step left turns the script from active to ended; later calls
// return false at once.
bool SessionScript::Next(pc::ScriptStep& step, int& line) {
    if (!active_) return false;
    if (runner_.TakeStep(step, line)) {
        for (const pc::ScriptEvent& e : step) Track(e);
        return true;
    }
    active_ = false;
    ended_ = true;
    return false;
}

// Sends the events of at most one step, then one kStepDone, even when there was nothing to send.
// The menu thus gets an answer to each request, with the milliseconds left to wait in n and the
// end of the script in a.
bool SessionScript::ServeMenu(int socket) {
    pc::ChannelMessage done;
    done.kind = pc::ChannelMessage::kStepDone;
    pc::ScriptStep step;
    int line = 0;
    if (BusyMs() > 0) {
        // A wait the menu rounded short: the rest of it.
        done.n = static_cast<uint32_t>(BusyMs());
    } else if (Next(step, line)) {
        for (const pc::ScriptEvent& e : step) {
            pc::ChannelMessage m;
            std::string text;
            switch (e.kind) {
                case pc::ScriptEvent::kKey:
                    m.kind = pc::ChannelMessage::kKey;
                    m.a = e.scan;
                    m.b = e.pressed ? 1 : 0;
                    m.c = e.character;
                    break;
                case pc::ScriptEvent::kButton:
                    m.kind = pc::ChannelMessage::kButton;
                    m.a = static_cast<uint8_t>(e.button);
                    m.b = e.pressed ? 1 : 0;
                    break;
                case pc::ScriptEvent::kMouseAt:
                    m.kind = pc::ChannelMessage::kMouseAt;
                    m.x = e.x;
                    m.y = e.y;
                    break;
                case pc::ScriptEvent::kWait:
                    // The wait goes out with the closing kStepDone and is also noted here, so that
                    // a request that comes too early gets the remainder instead of the next step.
                    done.n = e.ms;
                    wait_until_ = NowMs() + e.ms;
                    continue;
                case pc::ScriptEvent::kPaste:
                    continue;  // the menu has no clipboard to paste from
                case pc::ScriptEvent::kShot:
                case pc::ScriptEvent::kVram:
                case pc::ScriptEvent::kText:
                    m.kind = pc::ChannelMessage::kDump;
                    m.a = e.kind;
                    // The script line travels with the dump request, and the path goes as the
                    // message's text.
                    m.n = static_cast<uint32_t>(line);
                    text = e.path;
                    break;
            }
            if (!pc::SendChannelMessage(socket, m, text)) return false;
        }
    }
    if (ended_) done.a = 1;
    return pc::SendChannelMessage(socket, done);
}

int64_t ProgramStepDueMs(int64_t output_quiet_ms, int64_t since_step_ms, int64_t busy_ms,
                         int64_t writing_ms) {
    // Quiet since its last output and since the last step: the program has
    // had the time to answer the step's keys.
    int64_t quiet = kProgramQuietMs - std::min(output_quiet_ms, since_step_ms);
    // A flood is never quiet: after kProgramFloodMs of it, and as long since
    // the last step, the step goes all the same, so a key can stop it.
    if (writing_ms >= kProgramFloodMs && since_step_ms >= kProgramFloodMs) quiet = 0;
    // The longer delay wins, so a running wait holds the step back even in a flood: with 400 ms of
    // wait left and quiet at 0, the result is 400.
    const int64_t due = busy_ms > quiet ? busy_ms : quiet;
    return due > 0 ? due : 0;
}

int64_t SessionScript::ProgramDueMs(const Terminal& term) const {
    // -1 keeps "no step is coming" apart from 0, "due now".
    if (!active_ || !term.ProgramRunning() || !term.ShowsOutput()) return -1;
    return ProgramStepDueMs(term.QuietMs(), NowMs() - program_step_at_, BusyMs(), term.BusyMs());
}

bool SessionScript::ServeProgram(Terminal& term) {
    pc::ScriptStep step;
    int line = 0;
    if (!Next(step, line)) return false;
    // Set before the events are handled, so the quiet time is measured from the start of the step.
    program_step_at_ = NowMs();
    for (const pc::ScriptEvent& e : step) {
        switch (e.kind) {
            case pc::ScriptEvent::kKey:
                term.Key(e.scan, e.pressed, e.character);
                break;
            case pc::ScriptEvent::kWait:
                wait_until_ = NowMs() + e.ms;
                break;
            case pc::ScriptEvent::kShot:
            case pc::ScriptEvent::kVram:
            case pc::ScriptEvent::kText: {
                // Dumps are made from the DOS text screen, so it is brought up before either kind
                // is written.
                pc::ShowDosTextScreen();
                // A shot as the window shows the terminal: with what it
                // draws over the text screen.
                const auto overlay = [&term](const pc::VgaAdapter& vga, const uint8_t* low,
                                             pc::MonitorPicture& picture) {
                    DrawTerminalOverlay(vga, low, term.UnderlineMap(), term.LineSizes(), picture);
                };
                const bool ok = e.kind == pc::ScriptEvent::kText
                                    ? pc::WriteTextDump(e.path)
                                    : pc::WriteMonitorPng(e.path, overlay);
                if (!ok) {
                    // A failed dump is reported with its script line, and the step's other events
                    // still run.
                    std::fprintf(stderr, "dorvek: script line %d: could not write %s\n", line,
                                 e.path.c_str());
                }
                break;
            }
            case pc::ScriptEvent::kPaste:
                term.Paste(e.text);
                break;
            // The mouse acts in the cell under its pixel of the 640 x 400
            // text screen.
            case pc::ScriptEvent::kMouseAt:
                mouse_x_ = e.x;
                mouse_y_ = e.y;
                // Cells are 8 pixels wide and 16 high, and the row comes first: pixel x 100, y 50
                // is row 3, column 12. The position is kept because a button event carries none of
                // its own.
                term.MouseMotion(mouse_y_ / 16, mouse_x_ / 8, HeldModifiers(), buttons_);
                break;
            case pc::ScriptEvent::kButton: {
                // Button 0 goes to the terminal as button 1 and any other as 3. The held buttons
                // are a mask with bit n - 1 for button n, hence 1 and 4.
                const int button = e.button == 0 ? 1 : 3;
                const int bit = e.button == 0 ? 1 : 4;
                buttons_ = e.pressed ? buttons_ | bit : buttons_ & ~bit;
                term.MouseButton(button, e.pressed, mouse_y_ / 16, mouse_x_ / 8, HeldModifiers(),
                                 1);
                break;
            }
        }
    }
    return true;
}

}  // namespace loader
