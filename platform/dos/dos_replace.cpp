// Replacing a file in one step: the new contents under a unique name beside
// the file, flushed, given the old file's mode and owner, renamed over it.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace pc {

namespace {

using dos_detail::ForgetFile;
using dos_detail::InjectedFault;

constexpr std::size_t kSuffixLength = 6;         // the Xs of mkostemp
constexpr std::size_t kLoaderSuffixLength = 12;  // six random bytes in hexadecimal
constexpr int kAttempts = 16;

std::string DirOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
}
std::string BaseOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
// Every new name of a replacement of `target`: ".NAME." and six letters or
// digits here, or twelve lower-case hexadecimal digits for the loader's copies.
std::string Prefix(const std::string& target) {
    std::string dir = DirOf(target);
    return (dir == "/" ? dir : dir + "/") + "." + BaseOf(target) + ".";
}

std::string JoinDir(const std::string& dir, const std::string& name) {
    return dir == "/" ? dir + name : dir + "/" + name;
}

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A new file that a replacement still writes is locked by it; the lock goes
// with the process, so an unlocked one is a leftover.
void RemoveIfLeftover(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held;
    if (fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat again;
        if (lstat(path.c_str(), &again) == 0 && again.st_ino == st.st_ino &&
            again.st_dev == st.st_dev) {
            unlink(path.c_str());
        }
    }
    close(fd);
}

void RemoveLeftovers(const std::string& target) {
    std::string dir = DirOf(target);
    std::string lead(1, '.');
    lead.append(BaseOf(target)).append(1, '.');
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name.substr(0, lead.size()) != lead) continue;
        const std::string_view suffix = name.substr(lead.size());
        bool ours = suffix.size() == kSuffixLength || suffix.size() == kLoaderSuffixLength;
        for (char c : suffix) {
            ours = ours && (suffix.size() == kSuffixLength ? IsAlnum(c) : IsLowerHex(c));
        }
        if (ours) found.emplace_back(name);
    }
    closedir(d);
    for (const std::string& name : found) RemoveIfLeftover(JoinDir(dir, name));
}

// A new file beside `target`, created exclusively (so never through a link),
// locked for as long as it is in use.
int CreateLocked(const std::string& target, std::string& path) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string tmpl = Prefix(target) + std::string(kSuffixLength, 'X');
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st;
        // Another replacement's clean-up may have taken it before the lock.
        bool locked = flock(fd, LOCK_EX) == 0;
        bool linked = fstat(fd, &st) == 0 && st.st_nlink > 0;
        if (locked && linked) {
            path = name.data();
            return fd;
        }
        if (linked) unlink(name.data());
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

uint16_t CopyContents(int from, int to) {
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = pread(from, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrnoToDos(errno, IoDirection::Read);
        if (n == 0) return 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? ErrnoToDos(errno, IoDirection::Write) : 101;
            done += w;
        }
        at += n;
    }
}

// The mode a file created with 0666 gets.
mode_t CreationMode() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned m = 0;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "Umask: %o", &m) == 1) mask = static_cast<mode_t>(m);
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// The code refusing to replace `st`: 5 when it is not a regular file or
// the user made it read-only or the process may not write it.
uint16_t Unreplaceable(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return 5;
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno == EROFS ? 150 : 5;
    }
    return 0;
}

// A second name for the file `target` under a unique name beside it: a hard
// link, or a copy where the file system has none. Empty when neither works.
std::string SecondName(const std::string& target, const struct stat& st) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        unsigned char random[kSuffixLength];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
        static constexpr char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string name = Prefix(target);
        for (unsigned char r : random) name += kLetters[r % 62];
        if (linkat(AT_FDCWD, target.c_str(), AT_FDCWD, name.c_str(), 0) == 0) return name;
        if (errno != EEXIST) break;
    }
    int from = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) return {};
    std::string copy;
    int to = CreateLocked(target, copy);
    bool ok = to >= 0 && CopyContents(from, to) == 0 && fchmod(to, st.st_mode & 07777) == 0 &&
              fsync(to) == 0;
    close(from);
    if (to >= 0 && close(to) != 0) ok = false;
    if (!ok && to >= 0) unlink(copy.c_str());
    return ok ? copy : std::string();
}

void FlushDirectory(const std::string& path) {
    int fd = open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The old file as the backup, when it and the backup allow it; failures
// leave the backup as it was.
void KeepBackup(const std::string& second, const std::string& backup) {
    if (second.empty()) return;
    if (InjectedFault(DosOp::Rename, backup) != 0 || rename(second.c_str(), backup.c_str()) != 0) {
        unlink(second.c_str());
    }
}

std::string SecondNameForBackup(const std::string& target, const struct stat& st,
                                const std::string& backup) {
    if (backup.empty()) return {};
    struct stat bst;
    if (lstat(backup.c_str(), &bst) == 0 && Unreplaceable(backup, bst) != 0) return {};
    if (InjectedFault(DosOp::Link, backup) != 0) return {};
    return SecondName(target, st);
}

}  // namespace

void RemoveReplacementLeftovers(const std::string& target) {
    RemoveLeftovers(target);
}

namespace dos_detail {

uint16_t StartReplacementFile(FileRec& f, int old_fd, bool copy_contents) {
    RemoveLeftovers(f.host_path);
    std::string path;
    int fd = CreateLocked(f.host_path, path);
    if (fd < 0) {
        if (errno == ENOENT) return MissingPathCode(f.host_path);
        return ErrnoToDos(errno, IoDirection::Write);
    }
    uint16_t code = copy_contents && old_fd >= 0 ? CopyContents(old_fd, fd) : 0;
    off_t pos = old_fd >= 0 ? lseek(old_fd, 0, SEEK_CUR) : 0;
    if (code == 0 && (pos < 0 || lseek(fd, pos, SEEK_SET) < 0)) lseek(fd, 0, SEEK_SET);
    if (code != 0) {
        close(fd);
        unlink(path.c_str());
        return code;
    }
    f.handle = fd;
    f.replace_temp = path;
    return 0;
}

uint16_t CommitReplacement(FileRec& f, const std::string& backup) {
    uint16_t code = InjectedFault(DosOp::Close, f.host_path);
    if (code == 0 && fsync(f.handle) != 0 && errno != EINVAL) {
        code = ErrnoToDos(errno, IoDirection::Write);
    }
    struct stat st {};
    bool replaces = false;
    if (code == 0) {
        if (stat(f.host_path.c_str(), &st) == 0) {
            replaces = true;
            code = Unreplaceable(f.host_path, st);
        } else if (errno != ENOENT) {
            code = ErrnoToDos(errno);
        }
    }
    if (code == 0 && replaces) {
        // The owner first: a change of owner clears the set-id bits that the mode then restores.
        if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
            fchown(f.handle, st.st_uid, st.st_gid) != 0) {
            int ignored = fchown(f.handle, static_cast<uid_t>(-1), st.st_gid);
            (void)ignored;
        }
        if (fchmod(f.handle, st.st_mode & 07777) != 0) code = ErrnoToDos(errno);
    } else if (code == 0 && fchmod(f.handle, CreationMode()) != 0) {
        code = ErrnoToDos(errno);
    }
    if (close(f.handle) != 0 && code == 0) code = ErrnoToDos(errno, IoDirection::Write);
    f.handle = -1;
    std::string second =
        code == 0 && replaces ? SecondNameForBackup(f.host_path, st, backup) : std::string();
    if (code == 0) code = InjectedFault(DosOp::Rename, f.host_path);
    if (code == 0 && rename(f.replace_temp.c_str(), f.host_path.c_str()) != 0) {
        code = errno == ENOENT ? MissingPathCode(f.host_path) : ErrnoToDos(errno);
    }
    if (code != 0) {
        unlink(f.replace_temp.c_str());
        if (!second.empty()) unlink(second.c_str());
    } else {
        KeepBackup(second, backup);
        FlushDirectory(f.host_path);
    }
    ForgetFile(f);
    return code;
}

void DropReplacement(FileRec& f) {
    if (f.handle >= 0) close(f.handle);
    if (!f.replace_temp.empty()) unlink(f.replace_temp.c_str());
    ForgetFile(f);
}

}  // namespace dos_detail

uint16_t FileReplace(FileRec& f, std::string_view dos_path, uint16_t rec_len, bool keep_contents) {
    if (f.handle >= 0) FileClose(f);
    if (uint16_t code = InjectedFault(keep_contents ? DosOp::Open : DosOp::Create, dos_path)) {
        return code;
    }
    std::string host = HostPath(dos_path);
    if (host.empty()) return 3;
    int old = -1;
    struct stat st;
    if (stat(host.c_str(), &st) == 0) {
        if (uint16_t code = Unreplaceable(host, st)) return code;
        if (keep_contents) {
            old = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (old < 0) return ErrnoToDos(errno);
        }
    } else if (errno != ENOENT || keep_contents) {
        return errno == ENOENT ? MissingPathCode(host) : ErrnoToDos(errno);
    }
    ForgetFile(f);
    f.host_path = host;
    f.rec_len = rec_len ? rec_len : 1;
    uint16_t code = dos_detail::StartReplacementFile(f, old, keep_contents);
    if (old >= 0) close(old);
    if (code != 0) ForgetFile(f);
    return code;
}

uint16_t FileCommit(FileRec& f, std::string_view backup_dos_path) {
    if (f.handle < 0) return 103;
    if (f.replace_temp.empty()) return FileClose(f);
    std::string backup = backup_dos_path.empty() ? std::string() : HostPath(backup_dos_path);
    return dos_detail::CommitReplacement(f, backup);
}

}  // namespace pc
