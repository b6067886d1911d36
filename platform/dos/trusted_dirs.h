// Directories whose contents the user's programs may trust, checked the way
// OpenSSH checks the directories above its files: a directory that someone
// else may write lets that person rename what lies in it and put their own
// file in its place after any check.
#pragma once

#include <string>

namespace pc {

// Why the directory `dir` is not safe for whatever it holds, or empty when it
// is: `dir` and every directory above it (as its real path names them) must be
// owned by the user or root and writable by nobody else, except a sticky one
// (as /tmp), where nobody can rename or remove another's entries. The reason
// names the directory that fails: "/tmp/x belongs to bob (uid 1001), not to
// you or root", "/srv/bin can be written by others (mode 0777)".
std::string UntrustedDirectory(const std::string& dir);

// Opens the directory `dir` (O_RDONLY | O_DIRECTORY, close-on-exec) after
// checking it as UntrustedDirectory does, each step from the root opened
// without following a link, so the descriptor is the directory checked. `dir`
// itself must be no link. -1 with the reason in `why` otherwise (errno kept).
int OpenTrustedDirectory(const std::string& dir, std::string& why);

// "name (uid N)" for a user id, or "uid N" when it has no name.
std::string UserName(unsigned uid);

}  // namespace pc
