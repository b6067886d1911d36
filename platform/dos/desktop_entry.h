// Desktop entry files (".desktop"): how a desktop names and starts an
// application.
//
// The file is UTF-8 text of lines: comments ("#"), blank lines, group
// headers ("[Desktop Entry]") and KEY=VALUE pairs. Only the group
// "[Desktop Entry]" is read, and it must be the first group; keys in other
// groups (actions, vendors' own) are skipped. A key given twice in that
// group, a line that is none of these or a key before any group makes the
// file malformed. Localized keys (Name[de]) are skipped: the menu shows the
// plain key. String values undo the escapes \s \n \t \r and \\.
//
// Pure text work: nothing here looks at the file system, so the menu's Check
// and the loader read an entry the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct DesktopEntry {
    std::string type;      // Application, Link, Directory
    std::string name;      // Name
    std::string exec;      // Exec, its string escapes undone, still quoted
    std::string try_exec;  // TryExec
    std::string path;      // Path: the directory the program starts in
    std::string icon;      // Icon
    bool terminal = false;
    bool hidden = false;
    bool no_display = false;
    std::vector<std::string> only_show_in;
    std::vector<std::string> not_show_in;
};

// Reads the text of a desktop entry file. False with `error` saying why (a
// sentence for the DOS screen) when the file is malformed.
bool ParseDesktopEntry(std::string_view text, DesktopEntry& entry, std::string& error);

// The command line of an entry that can be started: Type Application, not
// Hidden, with an Exec that its quoting rules accept. Exec is split into
// words: blanks separate them, double quotes group them and inside quotes a
// backslash takes the next of " ` $ \ as it is; no shell ever sees the line.
// Field codes: %f %F %u %U take `files` (the single ones only the first),
// %c the Name, %k `location` (the entry file itself), %i "--icon" and the
// Icon when there is one, %% a percent sign; the deprecated %d %D %n %N %v
// %m give nothing. Any other field code, or a field code inside quotes,
// makes the line malformed. False with `error` when it cannot be started.
bool DesktopCommand(const DesktopEntry& entry, std::string_view location,
                    const std::vector<std::string>& files, std::vector<std::string>& argv,
                    std::string& error);

// Whether a desktop shows the entry in its menus for the desktops named in
// `current` (XDG_CURRENT_DESKTOP: names separated by colons): not Hidden,
// not NoDisplay, and OnlyShowIn / NotShowIn agree. A Type other than
// Application is not shown either.
bool ShownOnDesktop(const DesktopEntry& entry, std::string_view current);

}  // namespace pc
