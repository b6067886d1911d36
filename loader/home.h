// Where the menu runs from: its home directory, found by the loader's path.
//
// Portable: the loader lies beside a DV0594.EXE in a directory the user may
// write (build/dist, or a copy of it anywhere); that directory is the home.
//
// Installed: the program's files lie read-only in a directory of their own
// (bin/../lib/dorvek, or beside a loader in a directory the user may not
// write). Each user's home is $XDG_DATA_HOME/dorvek (by default
// ~/.local/share/dorvek), made at the first start with mode 0700: the user's
// own copy of DV0594.EXE, which keeps the settings; links to the installed
// DORVEK.OVL and DORVEK.DOC; and the user's DORVEK.DAT. When the installed
// DV0594.EXE differs from the user's copy in more than the three setting
// bytes, the copy is replaced by it with the user's settings carried over.
// The installed files are only ever read.
//
// In both cases a home without DORVEK.DAT gets the sample entries, made from
// the template among the program's files for the place they are in and the
// programs on this machine. The DOS personality must be up (pc::InitDos).
//
// Nobody else may be able to change what a home holds: the home is the
// user's own directory that nobody else may write, and every directory above
// it is owned by the user or root and writable by nobody else unless sticky
// (pc::UntrustedDirectory). A home that fails is refused before anything in
// it is read or run; a portable folder that fails only for being writable by
// others (a shared folder) is used as an installed copy instead, its files
// read only when they are the user's or root's. The home is held open from
// its check on, and one session at a time has it: the set-up and the whole
// session hold an exclusive lock on its lock file.
#pragma once

#include <string>
#include <vector>

#include "formats/home_files.h"

namespace loader {

struct Home {
    std::string dir;    // holds the DV0594.EXE that runs
    std::string files;  // the program's files
    bool installed = false;
    // Lines for standard error: what the set-up could not do but got past
    // (a sample entry left out, settings that could not be carried over).
    std::vector<std::string> notes;
    // The home as it was checked (a directory descriptor) and the session's
    // lock on it; both close-on-exec, closed with the Home.
    int dir_fd = -1;
    int lock_fd = -1;

    Home() = default;
    ~Home();
    Home(Home&& other) noexcept;
    Home& operator=(Home&& other) noexcept;
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
};

// The file names that make a home: the menu's (formats/home_files.h), and
// the template of the sample entries among the program's files.
using formats::kEntriesBackupFile;
using formats::kEntriesFile;
using formats::kManualFile;
using formats::kMenuFile;
using formats::kResourceFile;
inline constexpr const char* kTemplateFile = "entries.txt";
// Locked for as long as a session (or the set-up of its home) has the home;
// it holds the number of the process that has it.
inline constexpr const char* kLockFile = ".dorvek.lock";

// Where an installed copy's files lie, seen from the loader's directory
// ("../lib/dorvek" for bin/dorvek).
extern const char* const kInstalledFilesFromBin;

// Finds or makes the home for a loader whose directory is `loader_dir`, locks
// it and removes what killed copies of the loader left there. False with a
// message that names the file and what is wrong with it; when another session
// has the home: "Dorvek is already running for this home (PID N): DIR".
bool PrepareHome(const std::string& loader_dir, Home& home, std::string& error);

// The user's data directory: $XDG_DATA_HOME when it is an absolute path,
// else $HOME/.local/share (HOME from the password database when unset).
// Empty when neither is known.
std::string UserDataDirectory();

// The file position of the first of the three setting bytes in an image of
// DV0594.EXE, or 0 when its marker does not occur exactly once.
std::size_t SettingsPosition(const std::string& exe);

}  // namespace loader
