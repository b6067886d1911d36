// The script runner (DORVEK_SCRIPT): input and observations from a file, one
// command a line, taken only when the program waits (machine.h). The runner
// (parsing and the position) knows no machine; a player gives its steps to
// the program in this process (script_player.cpp), and under the loader the
// loader holds the runner for the whole session and sends each step to
// whatever runs (the menu over the display channel, or the program on its
// terminal).
//
// Commands: key, type, down, up, mouse, click, paste (input); wait MS; shot FILE.png,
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

// One thing a step does: a key event, a button change, a mouse position, a
// wait, or a picture or text dump of the screen.
struct ScriptEvent {
    enum Kind : uint8_t { kKey, kButton, kMouseAt, kWait, kShot, kVram, kText, kPaste };
    Kind kind = kKey;
    uint8_t scan = 0;       // kKey
    uint8_t character = 0;  // kKey: what a US keyboard types with the shift state of the moment
    bool pressed = false;   // kKey, kButton
    int button = 0;         // kButton: 0 left, 1 right
    int x = 0, y = 0;       // kMouseAt: driver coordinates
    uint32_t ms = 0;        // kWait
    std::string path;       // kShot, kVram, kText: resolved against the script's directory
    std::string text;       // kPaste: UTF-8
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

class ScriptRunner {
  public:
    // Loads a script file: from the position kept in low memory when that
    // position belongs to this same script file (same size and contents),
    // else from line 1. `given` is DORVEK_SCRIPT as given, kept beside the
    // position. False, with a message on standard error, when the file cannot
    // be read or has a bad line.
    bool Load(const std::string& path, const std::string& given);
    bool Loaded() const { return loaded_; }
    // The next step and the line of its command; false when the script is used up.
    bool TakeStep(ScriptStep& step, int& line);
    // The line of the command the next step belongs to; 0 when used up.
    int Line() const;

  private:
    void SavePosition() const;
    bool LoadPosition();

    bool loaded_ = false;
    std::string given_;
    std::string path_;
    std::vector<ScriptCommand> commands_;
    uint64_t hash_ = 0;
    uint32_t size_ = 0;
    uint32_t command_ = 0;
    uint32_t step_ = 0;
};

// The file that DORVEK_SCRIPT `given` means: the one an earlier start of this
// session found under the same name (kept in low memory), else the name itself.
std::string ScriptFileFor(const std::string& given);

// ---- The player in this process (script_player.cpp) ----

// Loads the script named by DORVEK_SCRIPT (nothing when unset) and gives it to
// the machine. A script that cannot be read or has a bad line ends the
// program with exit status 2 and a message on standard error naming the line.
void InitScript();
// Loads a script file (ScriptRunner::Load) and gives it to the machine.
bool StartScript(const std::string& path);
// No script from now on (the low memory state stays).
void StopScript();
bool ScriptActive();
// The machine calls this when the program waits; the runner takes its next step.
void ScriptOnWaiting();
// True while a `wait` is running: the machine keeps polling but takes no step.
bool ScriptBusy();
int ScriptLine();
// Gives one event to the program in this process: input to the devices, a
// dump written from this process's machine. `line` names the script line in
// a message when a dump cannot be written.
void RunScriptEvent(const ScriptEvent& event, int line);
// A used-up script: a headless run ends with exit status 3 and "script
// ended" on standard error.
void ScriptEnded();

}  // namespace pc
