// The loader: starts the menu executable, runs what it chose, starts it again.
//
// Low memory is an anonymous memory file (memfd) that the loader maps for
// itself and hands to the menu as the inherited descriptor named in
// DORVEK_LOWMEM_FD; it never lies in a directory where someone else could
// plant a command. Before each start of the menu the loader marks the
// hand-off area at 0000:04F0 (word 0 := FFFFh, words 1 to 3 kept), so a menu
// that ends without leaving a command is told apart from one that quit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/handoff.h"
#include "platform/host/window.h"

namespace loader {

struct HostCommand;  // command_plan.h

// open_window starts opening the session's window (pc::StartOpeningWindow
// in the shipped loader); null runs headless.
using WindowOpener = std::unique_ptr<pc::WindowOpening> (*)();
int Main(int argc, char** argv, WindowOpener open_window);

// What the menu left in the hand-off area (formats/handoff.h).
struct HandOff {
    using Kind = formats::HandOff::Kind;
    Kind kind = Kind::Unmarked;
    std::string path;  // as its length byte gives it, within low memory
    std::string tail;
    // A string longer than its limit (path 79, tail 120), or one that runs
    // past low memory, is not run: a cut one could name another file. The
    // DOS code for it (3 path, 13 tail) and the line for the DOS screen.
    uint16_t refused = 0;
    std::string refusal;
    std::string name;  // the entry's name (code page 437), empty when none was left
};
void MarkHandOff();
HandOff ReadHandOff();

// The window's title while the command runs: "NAME - Dorvek" with the
// entry's name, else the name of the program that runs.
std::string ProgramTitle(const HandOff& h, const HostCommand& cmd);

}  // namespace loader
