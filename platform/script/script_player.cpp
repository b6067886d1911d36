// The script player of a program that runs alone: the runner's steps given to
// this process's devices when the machine finds the program waiting.
#include <cstdio>
#include <cstdlib>

#include "platform/devices/host_input.h"
#include "platform/devices/machine.h"
#include "platform/dos/runtime.h"
#include "platform/host/screenshot.h"
#include "platform/script/script.h"

namespace pc {

namespace {

struct Player {
    ScriptRunner runner;
    bool active = false;
    uint64_t wait_until = 0;
};
Player g_player;

class LocalFeed : public ScriptFeed {
  public:
    bool Active() override { return ScriptActive(); }
    uint64_t BusyMs() override {
        const uint64_t now = HostMillis();
        return g_player.active && now < g_player.wait_until ? g_player.wait_until - now : 0;
    }
    void OnWaiting() override { ScriptOnWaiting(); }
};

bool Load(const std::string& path, const std::string& given) {
    StopScript();
    if (!g_player.runner.Load(path, given)) return false;
    g_player.active = true;
    static LocalFeed feed;
    UseScriptFeed(&feed);
    return true;
}

}  // namespace

void RunScriptEvent(const ScriptEvent& e, int line) {
    switch (e.kind) {
        case ScriptEvent::kKey:
            HostKey(e.scan, e.pressed, e.character);
            break;
        case ScriptEvent::kButton:
            HostMouseButton(e.button, e.pressed);
            break;
        case ScriptEvent::kMouseAt:
            HostMouseAt(e.x, e.y);
            break;
        case ScriptEvent::kWait:
        case ScriptEvent::kPaste:  // the menu has no clipboard to paste from
            break;
        case ScriptEvent::kShot:
        case ScriptEvent::kVram:
        case ScriptEvent::kText: {
            bool ok = e.kind == ScriptEvent::kShot   ? WriteMonitorPng(e.path)
                      : e.kind == ScriptEvent::kVram ? WriteVirtualScreenPng(e.path)
                                                     : WriteTextDump(e.path);
            // The run goes on: the program's own data must not be lost to a
            // picture that could not be written.
            if (!ok) {
                std::fprintf(stderr, "dorvek: script line %d: could not write %s\n", line,
                             e.path.c_str());
            }
            break;
        }
    }
}

void ScriptEnded() {
    std::fprintf(stderr, "script ended\n");
    Halt(3);
}

bool StartScript(const std::string& path) {
    return Load(path, path);
}

void StopScript() {
    g_player = Player{};
    UseScriptFeed(nullptr);
}

void InitScript() {
    const char* path = std::getenv("DORVEK_SCRIPT");
    if (!path || !*path) {
        StopScript();
        return;
    }
    if (!Load(ScriptFileFor(path), path)) Halt(2);
}

bool ScriptActive() {
    return g_player.active;
}

bool ScriptBusy() {
    return g_player.active && HostMillis() < g_player.wait_until;
}

int ScriptLine() {
    return g_player.active ? g_player.runner.Line() : 0;
}

void ScriptOnWaiting() {
    if (!g_player.active || ScriptBusy()) return;
    ScriptStep step;
    int line = 0;
    if (!g_player.runner.TakeStep(step, line)) {
        if (CurrentHost().Headless()) ScriptEnded();
        // A window goes on with the real keyboard and mouse.
        g_player.active = false;
        return;
    }
    for (const ScriptEvent& e : step) {
        if (e.kind == ScriptEvent::kWait) g_player.wait_until = HostMillis() + e.ms;
        RunScriptEvent(e, line);
    }
}

}  // namespace pc
