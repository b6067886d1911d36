/*
 * Decides which host files count as programs and where a bare command name is looked up.
 * AbsolutePathEntries splits PATH, HostSearchPath keeps the entries UntrustedDirectory has no
 * objection to, and both ProgramSearchPath and FindHostProgram build on that list. ReadDesktopFile
 * uses the same lookup for TryExec. No result is cached, so a changed PATH or directory mode
 * counts from the next call.
 */
#include "platform/dos/programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/trusted_dirs.h"

namespace pc {

// stat follows links, so a link to a program counts. Whether this user may run the file is not
// asked.
bool IsHostProgramFile(const std::string& host_path) {
    struct stat st;
    return !host_path.empty() && stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & 0111) != 0;
}

bool IsHostProgram(std::string_view dos_path, std::vector<std::string>* look_alikes) {
    return IsHostProgramFile(HostPath(dos_path, look_alikes));
}

namespace {

// The last entry has no colon after it, so npos both takes the whole rest and ends the loop.
// "/usr/bin::bin:/bin" gives "/usr/bin" and "/bin".
std::vector<std::string> AbsolutePathEntries() {
    std::vector<std::string> dirs;
    const char* path = std::getenv("PATH");
    if (!path) return dirs;
    std::string_view rest(path);
    for (;;) {
        std::size_t colon = rest.find(':');
        std::string entry(rest.substr(0, colon));
        if (!entry.empty() && entry[0] == '/') dirs.push_back(entry);
        if (colon == std::string_view::npos) return dirs;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::vector<std::string> HostSearchPath() {
    std::vector<std::string> dirs;
    for (std::string& entry : AbsolutePathEntries()) {
        // An entry that cannot be resolved gets a reason too, so missing directories drop out here
        // as well.
        if (UntrustedDirectory(entry).empty()) dirs.push_back(std::move(entry));
    }
    return dirs;
}

std::vector<std::string> UntrustedSearchPath() {
    std::vector<std::string> lines;
    for (const std::string& entry : AbsolutePathEntries()) {
        struct stat st;
        // Without this, stale PATH entries would be reported along with the directories that
        // exist.
        if (stat(entry.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        std::string why = UntrustedDirectory(entry);
        if (!why.empty()) lines.push_back("programs in " + entry + " are not run by name: " + why);
    }
    return lines;
}

std::vector<ShortString> ProgramSearchPath() {
    std::vector<ShortString> dirs;
    for (const std::string& entry : HostSearchPath()) {
        std::string dos = DosPathOfHost(entry);
        // A DOS path holds at most 79 characters; a longer one cannot be run.
        if (!dos.empty() && dos.size() <= 79) {
            ShortString d(dos);
            // Compared in DOS form, so host entries that map to one DOS path keep only the first
            // one's place.
            if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
        }
    }
    return dirs;
}

std::string FindHostProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsHostProgramFile(name) ? name : std::string();
    for (const std::string& dir : HostSearchPath()) {
        // The entry "/" already ends in a slash. back() needs a non-empty string, which
        // AbsolutePathEntries ensures.
        std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
        if (IsHostProgramFile(candidate)) return candidate;
    }
    return {};
}

bool IsDesktopEntryName(std::string_view path) {
    constexpr std::string_view kEnd = ".desktop";
    // A bare ".desktop" (8 characters) is no entry; "a.desktop" (9) is.
    if (path.size() <= kEnd.size()) return false;
    std::string_view end = path.substr(path.size() - kEnd.size());
    // Only the path's letters are folded, so kEnd must stay in lower case.
    return std::equal(end.begin(), end.end(), kEnd.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
}

uint16_t ReadDesktopFile(const std::string& host_path, DesktopEntry& entry, std::string& why) {
    // Desktop entries are a few kilobytes; a bigger file is no entry, and
    // reading it whole would let it hold the launch up.
    constexpr std::size_t kLimit = 256 * 1024;
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the type is checked
    // afterwards on the descriptor itself.
    const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        why = "the desktop entry cannot be opened";
        return err == ENOENT ? MissingPathCode(host_path) : ErrnoToDos(err);
    }
    struct stat st;
    std::string text;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && static_cast<std::size_t>(st.st_size) <= kLimit) {
        // One byte over the limit, so that a file that grew after fstat shows: 262144 bytes pass,
        // 262145 do not.
        text.resize(kLimit + 1);
        std::size_t got = 0;
        for (ssize_t n;
             got < text.size() && (n = read(fd, text.data() + got, text.size() - got)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        // Cuts off the zero filler; otherwise the text would always exceed the limit.
        text.resize(got);
    }
    close(fd);
    if (!regular || text.size() > kLimit) {
        why = regular ? "the desktop entry is too long to be one" : "the desktop entry is no file";
        return 11;
    }
    if (!ParseDesktopEntry(text, entry, why)) {
        why = "the desktop entry is malformed: " + why;
        return 11;
    }
    // A bare TryExec name found only in a directory that HostSearchPath leaves out counts as not
    // installed.
    if (!entry.try_exec.empty() && FindHostProgram(entry.try_exec).empty()) {
        why = "its TryExec program " + entry.try_exec + " is not installed";
        return 2;
    }
    return 0;
}

}  // namespace pc
