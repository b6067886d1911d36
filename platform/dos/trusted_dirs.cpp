/*
 * Finds out whether someone other than the user or root could change a directory, and says why in
 * a sentence; an empty reason means no objection. Both entry points resolve links with RealPath
 * and let Walk apply Fault to each directory from the root down. UntrustedDirectory only reports,
 * while OpenTrustedDirectory goes on to open the last directory relative to the descriptor Walk
 * checked and hands it to the caller, who must close it.
 */
#include "platform/dos/trusted_dirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

// The mask drops the file type bits: 040775 becomes "0775". Four digits and the NUL fit in the
// buffer.
std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why `st`, the directory `path`, lets someone else change what it holds.
std::string Fault(const std::string& path, const struct stat& st) {
    const uid_t me = geteuid();
    if (!S_ISDIR(st.st_mode)) return path + " is not a directory";
    if (st.st_uid != me && st.st_uid != 0) {
        return path + " belongs to " + UserName(st.st_uid) + ", not to you or root";
    }
    // In a sticky directory users cannot rename or remove each other's entries, so mode 1777
    // passes where 0777 is refused. The owner test comes first, so another user's sticky directory
    // is still refused.
    if ((st.st_mode & S_ISVTX) != 0) return {};
    if ((st.st_mode & S_IWOTH) != 0) {
        return path + " can be written by others (mode " + ModeText(st.st_mode) + ")";
    }
    if ((st.st_mode & S_IWGRP) != 0) {
        return path + " can be written by its group (mode " + ModeText(st.st_mode) + ")";
    }
    return {};
}

std::string Parent(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Walks the real path `real` from the root, each directory opened without
// following a link and checked. The last one's descriptor (O_PATH), or -1.
int Walk(const std::string& real, std::string& why) {
    // O_PATH needs no read permission on the directory, yet serves for fstat and openat.
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot open /: ") + std::strerror(errno);
        return -1;
    }
    std::string at = "/";
    // For "/srv/bin" the passes check "/", "/srv" and "/srv/bin". The check comes before the
    // return, so the last directory is covered, and each step opens below the descriptor just
    // checked, not by path again.
    for (std::size_t i = 1;;) {
        struct stat st;
        why = fstat(fd, &st) != 0 ? "cannot look at " + at + ": " + std::strerror(errno)
                                  : Fault(at, st);
        if (!why.empty()) break;
        while (i < real.size() && real[i] == '/') ++i;
        if (i >= real.size()) return fd;
        std::size_t end = real.find('/', i);
        if (end == std::string::npos) end = real.size();
        at = real.substr(0, end);
        int next = openat(fd, real.substr(i, end - i).c_str(),
                          O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // A resolved path holds no links, so meeting a link or a non-directory means the tree
            // was altered after RealPath.
            why = errno == ENOTDIR || errno == ELOOP
                      ? at + " changed while it was checked"
                      : "cannot open " + at + ": " + std::strerror(errno);
            break;
        }
        close(fd);
        fd = next;
        i = end;
    }
    // close may overwrite errno, which the caller may still want.
    int err = errno;
    close(fd);
    errno = err;
    return -1;
}

std::string RealPath(const std::string& path, std::string& why) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    why = "cannot find " + path + ": " + std::strerror(errno);
    return {};
}

}  // namespace

std::string UserName(unsigned uid) {
    // A uid without an account entry gives just "uid 1001"; root gives "root (uid 0)".
    struct passwd* pw = getpwuid(uid);
    std::string id = "uid " + std::to_string(uid);
    return pw ? std::string(pw->pw_name) + " (" + id + ")" : id;
}

std::string UntrustedDirectory(const std::string& dir) {
    std::string why;
    const std::string real = RealPath(dir, why);
    if (real.empty()) return why;
    int fd = Walk(real, why);
    if (fd >= 0) close(fd);
    return why;
}

int OpenTrustedDirectory(const std::string& dir, std::string& why) {
    why.clear();
    struct stat lst;
    if (lstat(dir.c_str(), &lst) != 0) {
        why = "cannot open " + dir + ": " + std::strerror(errno);
        return -1;
    }
    if (S_ISLNK(lst.st_mode) || !S_ISDIR(lst.st_mode)) {
        why = dir + " is a link or not a directory";
        errno = ENOTDIR;
        return -1;
    }
    // A trailing slash would leave the name below empty: "/srv/bin/" becomes "/srv/bin", with
    // parent "/srv" and name "bin".
    std::size_t end = dir.find_last_not_of('/');
    const std::string trimmed = end == std::string::npos ? "/" : dir.substr(0, end + 1);
    // Only the parent is resolved, so links higher up are allowed while the last component must be
    // a real directory.
    const std::string parent = RealPath(Parent(trimmed), why);
    if (parent.empty()) return -1;
    const std::string name = trimmed.substr(trimmed.find_last_of('/') + 1);
    int up = Walk(parent, why);
    if (up < 0) return -1;
    // O_NOFOLLOW repeats the link test at the moment of opening, since the name may have changed
    // after lstat. O_RDONLY gives the caller a descriptor that can list the directory, which
    // O_PATH would not.
    int fd = openat(up, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    close(up);
    if (fd < 0) {
        why = err == ELOOP || err == ENOTDIR ? dir + " is a link or not a directory"
                                             : "cannot open " + dir + ": " + std::strerror(err);
        errno = err;
        return -1;
    }
    struct stat st;
    // Walk leaves the reason empty on success, so an empty one inside this branch means that fstat
    // failed.
    if (fstat(fd, &st) != 0 || !(why = Fault(dir, st)).empty()) {
        if (why.empty()) why = "cannot look at " + dir + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace pc
