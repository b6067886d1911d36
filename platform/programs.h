// What the host counts as a program, seen through the DOS personality.
//
// On the host a program is marked by its execute bit, not by its name: a
// script run.sh or an interpreter python3.11 is as much a program as HTOP.EXE.
// And a name without a drive or directory is looked for in the directories of
// the host's PATH, as a shell does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/pstring.h"

namespace pc {

// True when the DOS path names a regular host file with an execute bit (any
// of owner, group, other). A directory, a missing file or a path on a drive
// that does not exist is no program, nor is a path that fits several host
// files (`look_alikes` then gets them, as HostPath gives them).
// IsHostProgramFile asks the same of a host path.
bool IsHostProgram(std::string_view dos_path, std::vector<std::string>* look_alikes = nullptr);
bool IsHostProgramFile(const std::string& host_path);

// The absolute directories of the host's PATH, in its order. An empty entry
// or a relative one ("." or "bin") is left out: it would make a bare name
// run from whatever directory happens to be current.
std::vector<std::string> HostSearchPath();

// The directories of HostSearchPath in their DOS form ("C:\USR\BIN"), each
// once; those on no existing drive are left out.
std::vector<ShortString> ProgramSearchPath();

}  // namespace pc
