// The loader: starts the menu executable, runs what it chose, starts it again.
//
// Low memory is an anonymous memory file (memfd) that the loader maps for
// itself and hands to the menu as the inherited descriptor named in
// DORVEK_LOWMEM_FD; it never lies in a directory where someone else could
// plant a command. Before each start of the menu the loader marks the
// hand-off area at 0000:04F0 (word 0 := FFFFh, words 1 to 3 kept), so a menu
// that ends without leaving a command is told apart from one that quit.
#pragma once

#include <signal.h>
#include <spawn.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace loader {

// open_window starts opening the session's window (pc::StartOpeningWindow
// in the shipped loader); null runs headless.
using WindowOpener = std::unique_ptr<pc::WindowOpening> (*)();
int Main(int argc, char** argv, WindowOpener open_window);

// What the menu left in the hand-off area.
struct HandOff {
    enum class Kind { Quit, Run, Unmarked };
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

// The command tail split into words at blanks, double quotes grouping (the
// quotes themselves are dropped); no shell ever sees the tail.
std::vector<std::string> SplitTail(std::string_view tail);

// A host program and its arguments, or the DOS error code that stops it
// before it is started (2 not found, 3 path not found, ...).
struct HostCommand {
    std::string program;
    std::vector<std::string> args;  // args[0] is the program
    uint16_t error = 0;
    // Lines for the DOS screen that say what the user can do about the error.
    std::vector<std::string> notes;
    // False for a program whose own output is only its log: DOSBox shows the
    // DOS program in a window of its own and would fill the DOS screen with
    // its start-up lines.
    bool show_output = true;
    // The host directory it starts in; empty for the one the menu made
    // current (a DOS program's or a batch file's own).
    std::string dir;
    // Started on its own (a graphical desktop entry): a session of its own,
    // no terminal, not waited for.
    bool detached = false;
    // The X class of the window the program opens, which the loader's window
    // takes in (pc::Window::BeginGuest); empty for none.
    std::string guest_class;
    // A file where the program leaves its last text screen (DOSBox's), which
    // the DOS screen then shows (loader::TakeDosBoxScreen); empty for none.
    std::string screen_file;
};
// Turns a hand-off into what runs on the host: a command processor called
// with "/C FILE.BAT words" runs the host shell on the batch file's host path
// with the remaining words; "/C PROGRAM words" runs that program; anything
// else runs the path itself with the words of the tail, or, for a DOS
// program, DOSBox (dos_program.h) with the tail as it is. A tail with a NUL in
// it gives 13 (invalid data): the host could not pass its words whole.
HostCommand PlanCommand(const std::string& dos_path, const std::string& tail);

// The window's title while the command runs: "NAME - Dorvek" with the
// entry's name, else the name of the program that runs.
std::string ProgramTitle(const HandOff& h, const HostCommand& cmd);

// Where a Linux program starts: the user's home directory ($HOME) as a
// desktop and a terminal start them, or empty (the current directory) when
// HOME names no directory.
std::string UserHomeDirectory();

// The DOS error code for an execve failure of `program`.
uint16_t ExecErrorCode(int err, const std::string& program);

// The loader's environment without the variables named: what a process the
// loader starts gets before its own variables are added.
std::vector<std::string> EnvironmentWithout(std::initializer_list<std::string_view> names);
// The strings as an argument or environment array for exec, ending in null;
// the pointers last as long as the strings do.
std::vector<char*> ExecArray(const std::vector<std::string>& strings);

// How the loader spawns a process: with the signal mask `mask`, the default
// actions for the signals `defaults`, and in the directory `dir` (where the
// loader is when empty). Made before a fork when the child spawns.
class SpawnSettings {
  public:
    SpawnSettings(const char* dir, const sigset_t& mask, std::initializer_list<int> defaults);
    ~SpawnSettings();
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // A process group of its own, made the terminal's foreground group.
    void ForegroundGroup();
    // Standard output and error to /dev/null.
    void OutputToNull();

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
};

}  // namespace loader
