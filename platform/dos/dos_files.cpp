// DOS file services over host files: record files, erase and rename, and
// text files read by lines.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace pc {

namespace {

using dos_detail::ForgetFile;
using dos_detail::InjectedFault;

// The DOS read-only attribute is the absence of every write bit. It refuses
// opening for writing to every user, root included, as DOS does.
bool ReadOnlyFile(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

uint16_t OpenError(int err, const std::string& host) {
    if (err == ENOENT) return MissingPathCode(host);
    return ErrnoToDos(err);
}

// Opens `host` without waiting (a FIFO would wait for a writer) and keeps
// it only when it is a regular file; the descriptor then blocks as usual.
int OpenRegular(const std::string& host, int flags, uint16_t& code) {
    code = 0;
    int fd = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        code = 5;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

uint16_t TransferAll(FileRec& f, void* buf, std::size_t bytes, IoDirection dir) {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < bytes) {
        ssize_t n = dir == IoDirection::Read ? read(f.handle, p + done, bytes - done)
                                             : write(f.handle, p + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrnoToDos(errno, dir);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done < bytes) return dir == IoDirection::Read ? 100 : 101;
    return 0;
}

// The record now names `host`, open as `fd` (-1: not open yet), with records
// of `rec_len` bytes (0 counts as 1).
void TakeFile(FileRec& f, int fd, std::string host, uint16_t rec_len) {
    ForgetFile(f);
    f.handle = fd;
    f.rec_len = rec_len ? rec_len : 1;
    f.host_path = std::move(host);
}

}  // namespace

uint16_t FileReset(FileRec& f, std::string_view dos_path, uint16_t rec_len, FileAccess access) {
    if (f.handle >= 0) FileClose(f);
    if (uint16_t code = InjectedFault(DosOp::Open, dos_path)) return code;
    std::string host = HostPath(dos_path);
    if (host.empty()) return 3;
    bool read_only = access == FileAccess::ReadOnly;
    if (!read_only && ReadOnlyFile(host)) return 5;
    uint16_t refused = 0;
    int fd = OpenRegular(host, read_only ? O_RDONLY : O_RDWR, refused);
    bool busy = false;
    uint16_t write_error = read_only ? 5 : 0;
    if (fd < 0 && !refused && !read_only && (errno == ETXTBSY || errno == EROFS)) {
        int err = errno;
        fd = OpenRegular(host, O_RDONLY, refused);
        if (fd >= 0) {
            busy = err == ETXTBSY;
            if (err == EROFS) write_error = 150;
        }
    }
    if (refused) return refused;
    if (fd < 0) return OpenError(errno, host);
    TakeFile(f, fd, std::move(host), rec_len);
    f.busy_executable = busy;
    f.write_error = write_error;
    return 0;
}

uint16_t FileRewrite(FileRec& f, std::string_view dos_path, uint16_t rec_len) {
    if (f.handle >= 0) FileClose(f);
    if (uint16_t code = InjectedFault(DosOp::Create, dos_path)) return code;
    std::string host = HostPath(dos_path);
    if (host.empty()) return 3;
    if (ReadOnlyFile(host)) return 5;
    uint16_t refused = 0;
    int fd = OpenRegular(host, O_RDWR | O_CREAT | O_TRUNC, refused);
    if (fd < 0 && !refused && errno == ETXTBSY) {
        // The empty new contents go to a copy that replaces the running file on close.
        TakeFile(f, -1, std::move(host), rec_len);
        f.commit_on_close = true;
        uint16_t code = dos_detail::StartReplacementFile(f, -1, false);
        if (code != 0) ForgetFile(f);
        return code;
    }
    if (refused) return refused;
    if (fd < 0) return OpenError(errno, host);
    TakeFile(f, fd, std::move(host), rec_len);
    return 0;
}

uint16_t FileBlockRead(FileRec& f, void* buf, uint16_t count) {
    if (f.handle < 0) return 103;
    if (uint16_t code = InjectedFault(DosOp::Read, f.host_path)) return code;
    return TransferAll(f, buf, static_cast<std::size_t>(count) * f.rec_len, IoDirection::Read);
}

uint16_t FileBlockWrite(FileRec& f, const void* buf, uint16_t count) {
    if (f.handle < 0) return 103;
    if (uint16_t code = InjectedFault(DosOp::Write, f.host_path)) return code;
    if (f.write_error) return f.write_error;
    if (f.busy_executable && f.replace_temp.empty()) {
        // Linux will not open a running executable for writing: its writes go
        // to a copy that replaces it when the file is closed.
        int old = f.handle;
        if (uint16_t code = dos_detail::StartReplacementFile(f, old, true)) return code;
        close(old);
        f.commit_on_close = true;
    }
    return TransferAll(f, const_cast<void*>(buf), static_cast<std::size_t>(count) * f.rec_len,
                       IoDirection::Write);
}

uint16_t FileFlush(FileRec& f) {
    if (f.handle < 0) return 103;
    if (uint16_t code = InjectedFault(DosOp::Flush, f.host_path)) return code;
    if (fsync(f.handle) != 0 && errno != EINVAL && errno != EROFS) {
        return ErrnoToDos(errno, IoDirection::Write);
    }
    return 0;
}

uint16_t FileSeek(FileRec& f, uint32_t record) {
    if (f.handle < 0) return 103;
    if (uint16_t code = InjectedFault(DosOp::Seek, f.host_path)) return code;
    off_t pos = static_cast<off_t>(record) * f.rec_len;
    if (lseek(f.handle, pos, SEEK_SET) < 0) return ErrnoToDos(errno);
    return 0;
}

uint16_t FileSize(FileRec& f, uint32_t& records) {
    records = 0;
    if (f.handle < 0) return 103;
    if (uint16_t code = InjectedFault(DosOp::Size, f.host_path)) return code;
    struct stat st;
    if (fstat(f.handle, &st) != 0) return ErrnoToDos(errno, IoDirection::Read);
    uint64_t n = static_cast<uint64_t>(st.st_size) / f.rec_len;
    records = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
    return 0;
}

uint16_t FileClose(FileRec& f) {
    if (f.handle < 0) return 103;
    if (!f.replace_temp.empty()) {
        if (f.commit_on_close) return dos_detail::CommitReplacement(f, std::string());
        uint16_t code = InjectedFault(DosOp::Close, f.host_path);
        dos_detail::DropReplacement(f);
        return code;
    }
    uint16_t code = InjectedFault(DosOp::Close, f.host_path);
    if (close(f.handle) != 0 && code == 0) code = ErrnoToDos(errno, IoDirection::Write);
    ForgetFile(f);
    return code;
}

uint16_t FileErase(std::string_view dos_path) {
    if (uint16_t code = InjectedFault(DosOp::Erase, dos_path)) return code;
    std::string host = HostPath(dos_path);
    if (host.empty()) return 3;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return OpenError(errno, host);
    if (S_ISDIR(st.st_mode) || ReadOnlyFile(host)) return 5;
    if (unlink(host.c_str()) != 0) return ErrnoToDos(errno);
    return 0;
}

uint16_t FileRename(std::string_view old_dos_path, std::string_view new_dos_path) {
    if (uint16_t code = InjectedFault(DosOp::Rename, old_dos_path)) return code;
    ShortString from_full = FExpand(old_dos_path);
    ShortString to_full = FExpand(new_dos_path);
    if (from_full.Size() < 2 || to_full.Size() < 2 || from_full[1] != to_full[1]) return 17;
    std::string from = HostPath(old_dos_path);
    std::string to = HostPath(new_dos_path);
    if (from.empty() || to.empty()) return 3;
    struct stat st_from, st_to;
    if (lstat(from.c_str(), &st_from) != 0) return OpenError(errno, from);
    std::string target = to;
    if (lstat(to.c_str(), &st_to) == 0) {
        // DOS never renames over an existing file; only a change of case of the same file passes.
        if (st_to.st_dev != st_from.st_dev || st_to.st_ino != st_from.st_ino) return 5;
        // Keep the directory and take the new name as written.
        std::size_t slash = to.find_last_of('/');
        std::string_view written = new_dos_path;
        std::size_t cut = written.find_last_of("\\/:");
        target = to.substr(0, slash + 1) +
                 std::string(cut == std::string_view::npos ? written : written.substr(cut + 1));
    }
    if (rename(from.c_str(), target.c_str()) != 0) {
        if (errno == ENOENT) return MissingPathCode(target);
        return ErrnoToDos(errno);
    }
    return 0;
}

namespace {

constexpr std::size_t kTextBlock = 65536;

// The next block of a text file into its buffer, when the one read last is
// used up; false at the end of the file. A read error ends the file here and
// is kept for the next TextReadLn.
bool FillText(TextRec& t) {
    if (t.pos < t.buffer.size()) return true;
    t.buffer.clear();
    t.pos = 0;
    if (t.eof || t.handle < 0) return false;
    std::size_t want = t.unread < kTextBlock ? static_cast<std::size_t>(t.unread) : kTextBlock;
    t.buffer.resize(want);
    ssize_t n = 0;
    do {
        n = want == 0 ? 0 : read(t.handle, t.buffer.data(), want);
    } while (n < 0 && errno == EINTR);
    if (n < 0) t.read_error = ErrnoToDos(errno, IoDirection::Read);
    t.buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    t.unread -= t.buffer.size();
    // Ctrl-Z marks the end of a DOS text file; nothing behind it is read.
    std::size_t ctrl_z = t.buffer.find('\x1A');
    if (ctrl_z != std::string::npos) {
        t.buffer.resize(ctrl_z);
        t.unread = 0;
    }
    if (t.buffer.empty()) t.eof = true;
    return !t.buffer.empty();
}

}  // namespace

uint16_t TextReset(TextRec& t, std::string_view dos_path, uint64_t read_limit) {
    if (t.handle >= 0) TextClose(t);
    if (uint16_t code = InjectedFault(DosOp::Open, dos_path)) return code;
    std::string host = HostPath(dos_path);
    if (host.empty()) return 3;
    uint16_t refused = 0;
    int fd = OpenRegular(host, O_RDONLY, refused);
    if (refused) return refused;
    if (fd < 0) return OpenError(errno, host);
    t.handle = fd;
    t.host_path = host;
    t.buffer.clear();
    t.pos = 0;
    t.unread = read_limit;
    t.read_error = 0;
    t.eof = false;
    // The first block is read at once, so that an unreadable file fails here.
    FillText(t);
    if (uint16_t code = t.read_error) {
        TextClose(t);
        return code;
    }
    return 0;
}

uint16_t TextReadLn(TextRec& t, ShortString& line, uint8_t capacity) {
    line = ShortString();
    if (t.handle < 0) return 103;
    if (uint16_t code = InjectedFault(DosOp::Read, t.host_path)) return code;
    if (uint16_t code = t.read_error) {
        t.read_error = 0;
        return code;
    }
    while (FillText(t)) {
        std::size_t start = t.pos;
        while (t.pos < t.buffer.size() && t.buffer[t.pos] != '\r' && t.buffer[t.pos] != '\n') {
            ++t.pos;
        }
        std::size_t room = capacity > line.Size() ? capacity - line.Size() : 0;
        std::size_t len = t.pos - start;
        line.Append(std::string_view(t.buffer).substr(start, len < room ? len : room));
        if (t.pos == t.buffer.size()) continue;  // the line goes on in the next block
        const bool cr = t.buffer[t.pos] == '\r';
        ++t.pos;
        if (cr && FillText(t) && t.buffer[t.pos] == '\n') ++t.pos;
        break;
    }
    uint16_t code = t.read_error;
    t.read_error = 0;
    return code;
}

bool TextEof(TextRec& t) {
    if (t.handle < 0) return true;
    // A read ahead that failed is not the end: the next TextReadLn reports it.
    return !FillText(t) && t.read_error == 0;
}

uint16_t TextClose(TextRec& t) {
    if (t.handle < 0) return 103;
    uint16_t code = InjectedFault(DosOp::Close, t.host_path);
    if (close(t.handle) != 0 && code == 0) code = ErrnoToDos(errno, IoDirection::Read);
    t.handle = -1;
    t.host_path.clear();
    t.buffer.clear();
    t.buffer.shrink_to_fit();
    t.pos = 0;
    t.unread = 0;
    t.read_error = 0;
    t.eof = true;
    return code;
}

}  // namespace pc
