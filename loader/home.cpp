#include "loader/home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <utility>

#include "formats/settings_marker.h"
#include "loader/import.h"
#include "loader/sample_entries.h"
#include "platform/dos/dos.h"
#include "platform/dos/trusted_dirs.h"

#ifndef DORVEK_FILES_FROM_BIN
#define DORVEK_FILES_FROM_BIN "../lib/dorvek"
#endif

namespace loader {

const char* const kInstalledFilesFromBin = DORVEK_FILES_FROM_BIN;

namespace {

using formats::kSettingsBytes;

std::string Errno() {
    return std::strerror(errno);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool ReadAll(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool ReadFileAt(int dirfd, const std::string& name, std::string& out) {
    int fd = openat(dirfd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool ok = ReadAll(fd, out);
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string RandomSuffix() {
    unsigned char r[6] = {};
    if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        // Without the kernel's randomness the exclusive create still refuses
        // any name that is there; the pid and the clock only make a clash rare.
        unsigned long v =
            static_cast<unsigned long>(getpid()) ^ static_cast<unsigned long>(clock());
        std::memcpy(r, &v, sizeof r < sizeof v ? sizeof r : sizeof v);
    }
    char hex[13];
    for (int i = 0; i < 6; ++i) std::snprintf(hex + 2 * i, 3, "%02x", r[i]);
    return hex;
}

// Writes `bytes` as `name` in the directory `dirfd` (host path `dir`) in one
// step: the whole file under a fresh name that nobody else can have made,
// flushed, then renamed over `name`, or, with `keep_existing`, linked to
// `name` only when nothing has that name meanwhile. Empty or a message.
std::string WriteInOneStep(int dirfd, const std::string& dir, const std::string& name,
                           const std::string& bytes, mode_t mode, bool keep_existing) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = "." + name + "." + RandomSuffix();
        fd =
            openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return "cannot write in " + dir + ": " + Errno();
    }
    if (fd < 0) return "cannot make a new file in " + dir;
    // Locked while it is written: a copy that nothing holds is a killed
    // run's leftover (pc::RemoveReplacementLeftovers).
    flock(fd, LOCK_EX);
    bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    int err = errno;
    ok = close(fd) == 0 && ok;
    if (ok) {
        if (keep_existing) {
            ok = linkat(dirfd, temp.c_str(), dirfd, name.c_str(), 0) == 0 || errno == EEXIST;
            err = errno;
            unlinkat(dirfd, temp.c_str(), 0);
        } else {
            ok = renameat(dirfd, temp.c_str(), dirfd, name.c_str()) == 0;
            err = errno;
        }
    }
    if (!ok) {
        unlinkat(dirfd, temp.c_str(), 0);
        return "cannot write " + dir + "/" + name + ": " + std::strerror(err);
    }
    fsync(dirfd);
    return {};
}

// Makes every missing directory of `path` with mode 0700, as the data
// directories of a user are made.
std::string MakeDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot make the directory " + part + ": " + Errno();
        }
        if (slash == std::string::npos) return {};
    }
}

bool OursOrRoots(const struct stat& st) {
    return st.st_uid == geteuid() || st.st_uid == 0;
}

// Opens one of the program's files for reading: a regular file of the user's
// or root's, so that a shared folder's files planted by someone else are not
// taken for the program's. -1 with errno, EPERM for a file of someone else's.
int OpenProgramFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st = {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OursOrRoots(st)) return fd;
    close(fd);
    errno = S_ISREG(st.st_mode) ? EPERM : EISDIR;
    return -1;
}

std::string ProgramFileError(const std::string& path) {
    struct stat st;
    if (errno == EPERM && stat(path.c_str(), &st) == 0) {
        return path + " belongs to " + pc::UserName(st.st_uid) + ", not to you or root";
    }
    return "cannot read " + path + ": " + Errno();
}

// Opens a home, which must be a real directory of this user's that nobody
// else may write, below directories that nobody else can change
// (pc::OpenTrustedDirectory); -1 with the reason otherwise.
int OpenOwnDirectory(const std::string& dir, std::string& error) {
    int fd = pc::OpenTrustedDirectory(dir, error);
    if (fd < 0) {
        if (error.find(" is a link or not a directory") != std::string::npos) {
            error +=
                "; Dorvek keeps your settings and entries only in a directory of your own: "
                "move it away";
        }
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = "cannot look at " + dir + ": " + Errno();
    } else if (st.st_uid != geteuid()) {
        error = dir + " belongs to " + pc::UserName(st.st_uid) + ", not to you, " +
                pc::UserName(geteuid()) + "; Dorvek does not use a home of someone else's";
    } else if ((st.st_mode & 022) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = dir + " can be written by others (mode " + mode + ")";
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

// The session's lock on the home, held by `home.lock_fd` from here on; the
// file says which process has it.
bool LockHome(Home& home, std::string& error) {
    const std::string path = home.dir + "/" + kLockFile;
    int fd = openat(home.dir_fd, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = fd < 0 ? "cannot open the lock " + path + ": " + Errno()
                       : path + " is not a file; move it away";
        if (fd >= 0) close(fd);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            char buf[32] = {};
            ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
            std::string pid(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
            pid = pid.substr(0, pid.find_first_not_of("0123456789"));
            error = "Dorvek is already running for this home (PID " +
                    (pid.empty() ? std::string("unknown") : pid) + "): " + home.dir;
        } else {
            error = "cannot lock " + path + ": " + Errno();
        }
        close(fd);
        return false;
    }
    const std::string me = std::to_string(getpid()) + "\n";
    // The number only helps the message of a second start; the lock holds
    // without it (a full disk).
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] ssize_t n = pwrite(fd, me.data(), me.size(), 0);
    }
    home.lock_fd = fd;
    return true;
}

// The user's copy of the menu: made from the installed one, or replaced by
// it when the installed one changed, the three settings kept.
std::string UpdateMenu(int dirfd, const Home& home, std::vector<std::string>& notes) {
    const std::string installed_path = home.files + "/" + kMenuFile;
    const std::string own_path = home.dir + "/" + kMenuFile;
    int ifd = OpenProgramFile(installed_path);
    if (ifd < 0) return "cannot use the installed menu: " + ProgramFileError(installed_path);
    std::string installed;
    if (!ReadAll(ifd, installed)) {
        std::string why = Errno();
        close(ifd);
        return "cannot read the installed menu " + installed_path + ": " + why;
    }
    close(ifd);

    struct stat st;
    std::string next = installed;
    if (fstatat(dirfd, kMenuFile, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return own_path + " is not a file of its own (a link or a directory); your settings " +
                   "live in your own copy: move it away";
        }
        std::string own;
        if (!ReadFileAt(dirfd, kMenuFile, own)) return "cannot read " + own_path + ": " + Errno();
        const std::size_t at = SettingsPosition(installed);
        const std::size_t own_at = SettingsPosition(own);
        if (at != 0 && own_at != 0) {
            next.replace(at, kSettingsBytes, own, own_at, kSettingsBytes);
        } else if (at != 0) {
            notes.push_back(own_path + " holds no settings; it is replaced by the installed " +
                            "menu with its settings");
        }
        if (next == own) return {};
    } else if (errno != ENOENT) {
        return "cannot look at " + own_path + ": " + Errno();
    }
    return WriteInOneStep(dirfd, home.dir, kMenuFile, next, 0755, false);
}

// A link in the home to an installed file. A link elsewhere (an install
// that moved) is turned to it; a file the user put there is left alone.
std::string LinkInstalled(int dirfd, const Home& home, const char* name) {
    const std::string target = home.files + "/" + name;
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !OursOrRoots(st)) {
        return target + " belongs to " + pc::UserName(st.st_uid) + ", not to you or root";
    }
    char buf[PATH_MAX];
    ssize_t n = readlinkat(dirfd, name, buf, sizeof buf - 1);
    if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target) return {};
    if (n < 0 && errno == EINVAL) return {};
    if (n < 0 && errno != ENOENT) return "cannot look at " + home.dir + "/" + name + ": " + Errno();
    if (n < 0) {
        if (symlinkat(target.c_str(), dirfd, name) == 0 || errno == EEXIST) return {};
        return "cannot make the link " + home.dir + "/" + name + ": " + Errno();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = std::string(".") + name + "." + RandomSuffix();
        if (symlinkat(target.c_str(), dirfd, temp.c_str()) != 0) {
            if (errno == EEXIST) continue;
            break;
        }
        if (renameat(dirfd, temp.c_str(), dirfd, name) == 0) return {};
        unlinkat(dirfd, temp.c_str(), 0);
        break;
    }
    return "cannot make the link " + home.dir + "/" + name + ": " + Errno();
}

// A sample entry is made for a program of the user's or root's in a
// directory nobody else can change: in a shared folder someone could put
// their own file in its place later.
bool HostFileHere(const std::string& dos_path) {
    std::string host = pc::HostPath(dos_path);
    struct stat st;
    return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           OursOrRoots(st) &&
           pc::UntrustedDirectory(host.substr(0, host.find_last_of('/'))).empty();
}

// The first entries of a home without any: the sample for this place.
void MakeSampleEntries(int dirfd, const Home& home, std::vector<std::string>& notes) {
    struct stat st;
    if (fstatat(dirfd, kEntriesFile, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return;
    const std::string source = home.files + "/" + kTemplateFile;
    std::string text;
    int fd = OpenProgramFile(source);
    if (fd < 0 && errno == ENOENT) return;  // a copy without the template starts empty
    if (fd < 0) {
        notes.push_back("no sample entries: " + ProgramFileError(source));
        return;
    }
    if (!ReadAll(fd, text)) {
        notes.push_back("no sample entries: cannot read " + source + ": " + Errno());
        if (fd >= 0) close(fd);
        return;
    }
    close(fd);
    std::vector<sample_entries::TemplateEntry> entries;
    std::string error;
    if (!sample_entries::ParseTemplate(text, entries, error)) {
        notes.push_back("no sample entries: " + source + ":" + error);
        return;
    }
    const std::string place = pc::DosPathOfHost(home.files);
    if (place.empty()) {
        notes.push_back("no sample entries: " + home.files + " lies on no DOS drive");
        return;
    }
    sample_entries::Made made = sample_entries::MakeEntriesFile(entries, place, &HostFileHere);
    for (const std::string& why : made.too_long) notes.push_back(source + ":" + why);
    // The desktop's applications take the slots the sample leaves empty.
    const Filled filled = FillEmptySlots(made.file, InstalledApplications());
    if (!filled.left_out.empty()) {
        notes.push_back(std::to_string(filled.left_out.size()) +
                        " of the desktop's applications are not in the sample entries: "
                        "dorvek --import tells which and why");
    }
    std::string failed = WriteInOneStep(dirfd, home.dir, kEntriesFile, made.file, 0644, true);
    if (!failed.empty()) notes.push_back("no sample entries: " + failed);
}

std::string RealDirectory(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// What killed runs of the loader (a copy of the menu, the sample entries)
// or of the menu (a save, a settings write-back) left in the home.
void RemoveLeftovers(const Home& home) {
    for (const char* name : {kMenuFile, kEntriesFile}) {
        pc::RemoveReplacementLeftovers(home.dir + "/" + name);
    }
}

bool WritableDirectory(const std::string& dir) {
    return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::size_t SettingsPosition(const std::string& exe) {
    return formats::FindSettings(
        std::span(reinterpret_cast<const uint8_t*>(exe.data()), exe.size()),
        formats::kSettingsMarker);
}

std::string UserDataDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home;
    const char* env = std::getenv("HOME");
    if (env && env[0] == '/') {
        home = env;
    } else if (struct passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        home = pw->pw_dir;
    }
    while (!home.empty() && home.back() == '/') home.pop_back();
    if (home.empty() && !(env && env[0] == '/')) return {};
    return home + "/.local/share";
}

Home::~Home() {
    if (lock_fd >= 0) close(lock_fd);
    if (dir_fd >= 0) close(dir_fd);
}

Home::Home(Home&& other) noexcept {
    *this = std::move(other);
}

Home& Home::operator=(Home&& other) noexcept {
    if (this == &other) return *this;
    if (lock_fd >= 0) close(lock_fd);
    if (dir_fd >= 0) close(dir_fd);
    dir = std::move(other.dir);
    files = std::move(other.files);
    installed = other.installed;
    notes = std::move(other.notes);
    dir_fd = std::exchange(other.dir_fd, -1);
    lock_fd = std::exchange(other.lock_fd, -1);
    return *this;
}

bool PrepareHome(const std::string& loader_dir, Home& home, std::string& error) {
    home = Home{};
    bool shared = false;
    if (Exists(loader_dir + "/" + kMenuFile)) {
        home.files = loader_dir;
        if (WritableDirectory(loader_dir)) {
            std::string why;
            home.dir_fd = OpenOwnDirectory(loader_dir, why);
            if (home.dir_fd >= 0) {
                home.dir = loader_dir;
                if (!LockHome(home, error)) return false;
                RemoveLeftovers(home);
                MakeSampleEntries(home.dir_fd, home, home.notes);
                return true;
            }
            // A folder that others may write keeps no settings or entries,
            // as a read-only one keeps none; it still holds the program when
            // nobody else can change the directories above it and it is the
            // user's or root's.
            struct stat st;
            const std::string above = pc::UntrustedDirectory(loader_dir + "/..");
            if (!above.empty() || stat(loader_dir.c_str(), &st) != 0 || !OursOrRoots(st) ||
                (st.st_mode & 022) == 0) {
                error = "cannot use " + loader_dir + ": " + (above.empty() ? why : above);
                return false;
            }
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            home.notes.push_back(loader_dir + " can be written by others (mode " + mode +
                                 "), so it keeps no settings or entries of yours: they are kept " +
                                 "in your own home");
            shared = true;
        }
    } else {
        const std::string files = loader_dir + "/" + kInstalledFilesFromBin;
        if (!Exists(files + "/" + kMenuFile)) {
            error = "cannot find the menu: neither " + loader_dir + "/" + kMenuFile + " nor " +
                    files + "/" + kMenuFile + " is there";
            return false;
        }
        home.files = RealDirectory(files);
    }
    if (!shared) {
        // The user's copy of the menu is made from these files and runs.
        const std::string why = pc::UntrustedDirectory(home.files);
        if (!why.empty()) {
            error = "cannot use the program's files in " + home.files + ": " + why;
            return false;
        }
    }

    home.installed = true;
    const std::string data = UserDataDirectory();
    if (data.empty()) {
        error = "cannot tell where your data lies: set HOME or XDG_DATA_HOME";
        return false;
    }
    home.dir = data + "/dorvek";
    error = MakeDirectories(home.dir);
    if (!error.empty()) return false;
    home.dir_fd = OpenOwnDirectory(home.dir, error);
    if (home.dir_fd < 0) {
        if (error.find(" can be written by ") != std::string::npos) {
            error += "; make it yours alone with: chmod go-w " + home.dir;
        }
        return false;
    }
    if (!LockHome(home, error)) return false;
    RemoveLeftovers(home);
    error = UpdateMenu(home.dir_fd, home, home.notes);
    for (const char* name : {kResourceFile, kManualFile}) {
        if (error.empty()) error = LinkInstalled(home.dir_fd, home, name);
    }
    if (error.empty()) MakeSampleEntries(home.dir_fd, home, home.notes);
    return error.empty();
}

}  // namespace loader
