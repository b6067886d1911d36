// Launching programs and the loader hand-off.
#pragma once

#include <cstdint>

#include "formats/handoff.h"
#include "platform/base/pstring.h"

// The command path and tail as formats/handoff.h lays them out.
using formats::CommandBuffer;

extern const char* const ProgramExtensions[3];

void RunEntry(uint8_t slot);
void GotoOsShell();
void ExitProgram();
bool ResolveCommand(uint8_t slot, CommandBuffer& buffer);
bool FileExists(const ShortString& path);

// The program a launch of `fileName` would run, found as ResolveCommand finds
// it, without changing the current directory or showing anything: the full
// path and the extension that decides how it runs (empty for a host program
// named otherwise). LastError := the search's result (200 for a name that
// names no program, 2 for a desktop entry whose TryExec program is missing);
// true when it is 0.
bool FindProgram(const ShortString& fileName, ShortString& found, ShortString& foundExt);
