// Real DOS programs, which the host cannot run, run in DOSBox.
//
// A DOS program is an MZ executable that is not a host binary, or a .COM file
// that is neither a host binary nor a script. DOSBox gets the DOS drives
// mounted as the DOS personality maps them (C: is DORVEK_DRIVE_C or /, D: to
// Y: as set; Z: is DOSBox's own), starts in the program's directory and runs
// the program with its command tail; then it ends. DOSBox shows host names
// longer than 8.3 under short names of its own: when the program's directory
// has such a name on the way, that directory is mounted as a drive of its own
// (the last free letter) and the program starts there. Its settings come from
// a file the loader writes for each run in a directory made for that run, so
// DOSBox neither reads nor creates the user's DOSBox settings. Headless
// (DORVEK_VIDEO=headless), DOSBox opens no window and plays no sound. With a
// window of the loader's that can hold it (SetDosBoxWindow), DOSBox's window
// has an X class of the loader's choosing and the size of the loader's
// picture, which DOSBox's modes fill (scaled, 4:3), and the loader's window
// takes it in; otherwise DOSBox opens a window of its own and the plan says
// so in a note. Its banner, the lines it runs and what its mount commands say
// never show: the screen is cleared before the program starts. After the
// program a tiny DOS program of the loader's copies the text screen it left
// into a file, so that the DOS screen (and View OS Screen) shows what it
// showed.
#pragma once

#include <string>
#include <string_view>

#include "loader/command_plan.h"

namespace loader {

// Where DOSBox shows its programs: in a window of the X class `window_class`
// of width x height pixels, which the loader's window takes in, or (width 0)
// in a window of its own.
struct DosBoxWindow {
    std::string window_class;
    int width = 0, height = 0;
};
// For the plans made from now on.
void SetDosBoxWindow(const DosBoxWindow& window);

// True when the host file holds a DOS program (judged by its first bytes and,
// for .COM, its name).
bool IsDosProgram(const std::string& host_path);

// The command that runs the DOS program `dos_path` (a full DOS path) in
// DOSBox with `tail`. Errors: 11 (bad format) when no DOSBox is installed,
// since nothing on this machine runs the program's format, with lines for the
// DOS screen on how to install it; 2 when the program's own name is longer
// than 8.3; 13 (invalid data) for a tail that DOSBox's command line would take
// apart (< > | outside double quotes redirect) or could not hold (a control
// character: a line break would start another command), with a line naming
// it; 3 when its directory cannot be mounted. The plan's guest_class is the
// window's class when the loader's window is to take it in.
// Each plan writes DOSBox's settings afresh; RemoveDosBoxSettings removes
// them once the run is over (and at the loader's end).
HostCommand PlanDosBox(const std::string& dos_path, std::string_view tail);
void RemoveDosBoxSettings();

// The text screen DOSBox's program left in plan.screen_file, as output for
// the terminal: its rows down to the last that shows anything, each cell in
// its character and colours. Empty when it left none (it ended in a graphics
// mode, or with other than 80 x 25) or a blank one. The file and its
// directory are removed.
std::string TakeDosBoxScreen(const std::string& screen_file);

// The first regular file with an execute bit named `name` in the absolute
// directories of PATH, or empty.
std::string FindOnPath(std::string_view name);

}  // namespace loader
