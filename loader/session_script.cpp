#include "loader/session_script.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "loader/terminal.h"
#include "platform/display_channel.h"
#include "platform/screenshot.h"
#include "platform/video_bios.h"

namespace loader {

namespace {
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

bool SessionScript::Init() {
    const char* given = std::getenv("DORVEK_SCRIPT");
    if (!given || !*given) return true;
    if (!runner_.Load(pc::ScriptFileFor(given), given)) return false;
    active_ = true;
    return true;
}

int64_t SessionScript::BusyMs() const {
    const int64_t now = NowMs();
    return now < wait_until_ ? wait_until_ - now : 0;
}

bool SessionScript::Next(pc::ScriptStep& step, int& line) {
    if (!active_) return false;
    if (runner_.TakeStep(step, line)) return true;
    active_ = false;
    ended_ = true;
    return false;
}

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
                    done.n = e.ms;
                    wait_until_ = NowMs() + e.ms;
                    continue;
                case pc::ScriptEvent::kShot:
                case pc::ScriptEvent::kVram:
                case pc::ScriptEvent::kText:
                    m.kind = pc::ChannelMessage::kDump;
                    m.a = e.kind;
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

int64_t SessionScript::ProgramDueMs(const Terminal& term) const {
    if (!active_ || !term.ProgramRunning() || !term.ShowsOutput()) return -1;
    const int64_t busy = BusyMs();
    // Quiet since its last output and since the last step: the program has
    // had the time to answer the step's keys.
    const int64_t since_step = NowMs() - program_step_at_;
    int64_t quiet = kProgramQuietMs - std::min(term.QuietMs(), since_step);
    if (term.BusyMs() >= kProgramFloodMs && since_step >= kProgramFloodMs) quiet = 0;
    const int64_t due = busy > quiet ? busy : quiet;
    return due > 0 ? due : 0;
}

bool SessionScript::ServeProgram(Terminal& term) {
    pc::ScriptStep step;
    int line = 0;
    if (!Next(step, line)) return false;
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
                pc::ShowDosTextScreen();
                const bool ok = e.kind == pc::ScriptEvent::kText ? pc::WriteTextDump(e.path)
                                                                 : pc::WriteMonitorPng(e.path);
                if (!ok) {
                    std::fprintf(stderr, "dorvek: script line %d: could not write %s\n", line,
                                 e.path.c_str());
                }
                break;
            }
            case pc::ScriptEvent::kButton:
            case pc::ScriptEvent::kMouseAt:
                break;  // a program on the terminal has no mouse
        }
    }
    return true;
}

}  // namespace loader
