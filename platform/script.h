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

#include <string>

namespace pc {

// Loads the script named by DORVEK_SCRIPT (nothing when unset).
void InitScript();
bool ScriptActive();
// The machine calls this when the program waits; the runner takes its next step.
void ScriptOnWaiting();
// True while a `wait` is running: the machine keeps polling but takes no step.
bool ScriptBusy();

}  // namespace pc
