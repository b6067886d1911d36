/*
 * Supplies three program extensions; the launch calls return at once and both lookups always give
 * false.
 */
#include "core/launch.h"

const char* const ProgramExtensions[3] = {".EXE", ".COM", ".BAT"};

void RunEntry(uint8_t) {}
void GotoOsShell() {}
void ExitProgram() {}
bool ResolveCommand(uint8_t, CommandBuffer&) {
    return false;
}
bool FileExists(const ShortString&) {
    return false;
}
