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
// DOSBox neither reads nor creates the user's DOSBox settings. Headless (DORVEK_VIDEO=headless),
// DOSBox opens no window and plays no sound.
#pragma once

#include <string>
#include <string_view>

#include "loader/loader.h"

namespace loader {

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
// it; 3 when its directory cannot be mounted.
// Each plan writes DOSBox's settings afresh; RemoveDosBoxSettings removes
// them once the run is over (and at the loader's end).
HostCommand PlanDosBox(const std::string& dos_path, std::string_view tail);
void RemoveDosBoxSettings();

// The first regular file with an execute bit named `name` in the absolute
// directories of PATH, or empty.
std::string FindOnPath(std::string_view name);

}  // namespace loader
