// The script runner (DORVEK_SCRIPT): input and observations from a file, one
// command a line, taken only when the program waits (machine.h).
//
// Commands: key, type, down, up, mouse, click (input); wait MS; shot FILE.png,
// vram FILE.png, text FILE.txt (observations). A command that stands for
// several events gives each at its own waiting moment. The position in the
// script is kept in low memory (kScriptStateSeg), so under the loader each
// start of the menu goes on where the previous one stopped. When the script
// is used up and the program waits, a headless run ends with exit status 3
// and "script ended" on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// Loads the script named by DORVEK_SCRIPT (nothing when unset). A script that
// cannot be read or has a bad line ends the program with exit status 2 and a
// message on standard error naming the line.
void InitScript();
bool ScriptActive();
// The machine calls this when the program waits; the runner takes its next step.
void ScriptOnWaiting();
// True while a `wait` is running: the machine keeps polling but takes no step.
bool ScriptBusy();

// One thing a step does: a key event, a button change, a mouse position, a
// wait, or a picture or text dump of the screen.
struct ScriptEvent {
    enum Kind : uint8_t { kKey, kButton, kMouseAt, kWait, kShot, kVram, kText };
    Kind kind = kKey;
    uint8_t scan = 0;       // kKey
    uint8_t character = 0;  // kKey: what a US keyboard types with the shift state of the moment
    bool pressed = false;   // kKey, kButton
    int button = 0;         // kButton: 0 left, 1 right
    int x = 0, y = 0;       // kMouseAt: driver coordinates
    uint32_t ms = 0;        // kWait
    std::string path;       // kShot, kVram, kText: resolved against the script's directory
};
// The events given together at one waiting moment (a key's press and release).
using ScriptStep = std::vector<ScriptEvent>;
struct ScriptCommand {
    int line = 0;  // 1-based line of the script file
    std::vector<ScriptStep> steps;
};

// Parses the text of a script. Relative file names are taken from base_dir.
// On a bad line: false, and error says "line N: " and what is wrong.
bool ParseScript(std::string_view text, const std::string& base_dir,
                 std::vector<ScriptCommand>& commands, std::string& error);

// Loads a script file and runs it: from the position kept in low memory when
// that position belongs to this same script file (same size and contents),
// else from line 1. False, with a message on standard error, when the file
// cannot be read or has a bad line; nothing runs then.
bool StartScript(const std::string& path);
// No script from now on (the low memory state stays).
void StopScript();
// The line of the command the next step belongs to; 0 when the script is
// used up or none runs.
int ScriptLine();

}  // namespace pc
