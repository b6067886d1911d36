// What the menu's command becomes on the host: the program, its words and
// where it starts, or the DOS code that stops it before it starts. No shell
// ever sees the command's path or tail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace loader {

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

// Where a Linux program starts: the user's home directory ($HOME) as a
// desktop and a terminal start them, or empty (the current directory) when
// HOME names no directory.
std::string UserHomeDirectory();

// DOS text (code page 437) as the host spells it, in UTF-8.
std::string ToHostText(std::string_view cp437);

}  // namespace loader
