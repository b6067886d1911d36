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

#include "platform/base/pstring.h"
#include "platform/dos/desktop_entry.h"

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
// run from whatever directory happens to be current. So is a directory that
// someone else could change (pc::UntrustedDirectory: another user's, or one
// that others may write and is not sticky, or one below such a directory):
// they could put their program under a name the user runs.
std::vector<std::string> HostSearchPath();

// One line for each existing PATH directory that HostSearchPath leaves out
// for that reason, naming it and why ("programs in /srv/bin are not run by
// name: /srv/bin can be written by others (mode 0777)").
std::vector<std::string> UntrustedSearchPath();

// The directories of HostSearchPath in their DOS form ("C:\USR\BIN"), each
// once; those on no existing drive are left out.
std::vector<ShortString> ProgramSearchPath();

// The host program a command names: a name with a slash as it is, a bare name
// in the directories of HostSearchPath; empty when it names no program file.
std::string FindHostProgram(const std::string& name);

// A file whose name ends in ".desktop" (any case) is a desktop entry, with
// or without an execute bit.
bool IsDesktopEntryName(std::string_view path);

// Reads the desktop entry file at `host_path` and checks its TryExec: 0 when
// it can be read and its TryExec (when it has one) names a program; 2 for a
// missing file or a TryExec program that is not there, 5 for a file that
// cannot be read, 11 for a malformed file (or one too long to be a desktop
// entry). `why` says it in a sentence for the DOS screen.
uint16_t ReadDesktopFile(const std::string& host_path, DesktopEntry& entry, std::string& why);

}  // namespace pc
