// The applications the desktop knows, brought into the entries.
//
// A desktop's applications are the desktop entry files in the
// "applications" directory of $XDG_DATA_HOME (~/.local/share) and of each
// directory of $XDG_DATA_DIRS (/usr/local/share:/usr/share when unset), their
// subdirectories included. A file's desktop-file ID is its path below
// "applications" with "/" made "-"; the first file with an ID hides the
// later ones, even when it is itself hidden (that is how a user removes a
// system's entry). Of those, the ones a desktop shows in its menus are taken:
// an Application, not Hidden, not NoDisplay, shown on $XDG_CURRENT_DESKTOP by
// OnlyShowIn and NotShowIn, whose TryExec program is installed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "loader/home.h"

namespace loader {

struct Application {
    std::string id;    // the desktop-file ID ("org.example.Foo.desktop")
    std::string name;  // its Name, UTF-8
    std::string host_path;
};

// The applications a desktop shows, sorted by Name (letters without regard
// to case), then by ID.
std::vector<Application> InstalledApplications();

// The entry name for an application's Name: in code page 437 (a character
// it lacks as '?'), cut to `capacity` characters after the last whole word
// that fits, or within the word when the first word alone is longer.
std::string EntryName(std::string_view utf8_name, std::size_t capacity);

struct Filled {
    std::vector<std::string> added;     // "SLOT NAME FILE" (in columns) for each entry made
    std::vector<std::string> left_out;  // "NAME: why" for each that did not fit
};
// Puts the applications, in order, into the empty slots (no name and no file
// name) of the entries file `file` (formats::kEntriesFileSize bytes), slots 1
// to 84 (85 is the OS shell's scratch entry); an application whose desktop
// file already is some entry's file name is not added again. Entries that
// are there are never changed.
Filled FillEmptySlots(std::string& file, const std::vector<Application>& apps);

// dorvek --import: the applications into the empty slots of the home's
// DORVEK.DAT, written in one step with the old file kept as DORVEK.BAK, as
// the menu saves; prints what was added and what did not fit. The exit code.
int ImportApplications(const Home& home);

}  // namespace loader
