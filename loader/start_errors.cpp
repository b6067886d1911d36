/*
 * Checks the menu's directory and then its resource file, from the outermost obstacle inwards, and
 * words the first one found. The order matters: each test relies on the ones before it, and the
 * stat result is reused from step to step. An empty answer means only that these tests found
 * nothing.
 */
#include "loader/start_errors.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "loader/home.h"

namespace loader {

namespace {

// A user id with no passwd entry is shown as a number.
std::string Owner(const struct stat& st) {
    struct passwd* pw = getpwuid(st.st_uid);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("mode ") + mode + ", owner " +
           (pw ? std::string(pw->pw_name) : "uid " + std::to_string(st.st_uid));
}

// AT_EACCESS tests the effective user and group, the ones that opening a file goes by; plain
// access() tests the real ones.
bool May(const std::string& path, int what) {
    return faccessat(AT_FDCWD, path.c_str(), what, AT_EACCESS) == 0;
}

}  // namespace

std::string SilentEndReason(const std::string& home) {
    struct stat st;
    if (stat(home.c_str(), &st) != 0) {
        return "its directory " + home + " cannot be reached: " + std::strerror(errno);
    }
    if (!May(home, R_OK | X_OK)) {
        return "you may not read the directory " + home + " (" + Owner(st) + ")";
    }
    const std::string file = home + "/" + kResourceFile;
    // lstat does not follow a link, so a dangling one is told apart from a missing file.
    if (lstat(file.c_str(), &st) != 0) {
        return "its resource file " + file + " is missing";
    }
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        ssize_t n = readlink(file.c_str(), target, sizeof target - 1);
        // readlink adds no terminating null, so the length comes from its result.
        std::string to = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
        // Refills st from the link's target, so the type and size tests below judge the file
        // itself.
        if (stat(file.c_str(), &st) != 0) {
            return "its resource file " + file + " is a link to " + to + ", which " +
                   (errno == ENOENT ? std::string("is not there (was Dorvek moved or removed?)")
                                    : std::string("cannot be reached: ") + std::strerror(errno));
        }
    }
    if (!S_ISREG(st.st_mode)) return "its resource file " + file + " is not a regular file";
    if (!May(file, R_OK)) {
        return "you may not read its resource file " + file + " (" + Owner(st) + ")";
    }
    if (st.st_size == 0) return "its resource file " + file + " is empty";
    return {};
}

}  // namespace loader
