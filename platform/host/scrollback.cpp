/*
 * Keeps rows of text cells in a memory file and reads them back by number. CreateScrollbackFile
 * writes a header and then the rows; an attach call checks that header against the file's real
 * length and keeps a descriptor and row count in g_fd and g_rows, from which ScrollbackRow works
 * out where to read. Attaching must come before reading, and as the two globals have no lock, the
 * two must not run at once in different threads.
 */
#include "platform/host/scrollback.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/descriptor_number.h"

namespace pc {

namespace {

int g_fd = -1;
// Above 0 only while g_fd is open, so a test of the row number is enough before a read.
uint32_t g_rows = 0;

uint64_t FileBytes(uint32_t rows) {
    // Three rows take 16 + 3 * 160 = 496 bytes.
    return sizeof(ScrollbackHeader) + static_cast<uint64_t>(rows) * kScrollbackRowBytes;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t done = write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        // A result of 0 must end the loop too, or it would try the same bytes forever.
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

bool ReadAllAt(int fd, void* data, std::size_t n, uint64_t at) {
    auto* p = static_cast<uint8_t*>(data);
    while (n > 0) {
        // The file offset is shared with the descriptor's duplicates and stands at the end after
        // writing, so the position is given with each read.
        const ssize_t done = pread(fd, p, n, static_cast<off_t>(at));
        if (done < 0 && errno == EINTR) continue;
        // 0 is the end of the file: a short file fails instead of giving part of the data.
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
        at += static_cast<uint64_t>(done);
    }
    return true;
}

void Detach() {
    if (g_fd >= 0) close(g_fd);
    g_fd = -1;
    g_rows = 0;
}

bool Refuse(int fd, const std::string& why) {
    std::fprintf(stderr, "dorvek: DORVEK_SCROLLBACK_FD: descriptor %d %s; no history is shown\n",
                 fd, why.c_str());
    return false;
}

}  // namespace

std::string CheckScrollback(const ScrollbackHeader& header, uint64_t file_size) {
    if (header.magic != kScrollbackMagic) return "is not a scrollback";
    if (header.version != kScrollbackVersion) {
        return "is a scrollback of version " + std::to_string(header.version) + ", not " +
               std::to_string(kScrollbackVersion);
    }
    if (header.columns != kScrollbackColumns) {
        return "has rows of " + std::to_string(header.columns) + " columns, not " +
               std::to_string(kScrollbackColumns);
    }
    if (header.rows > kScrollbackMaxRows) {
        return "holds " + std::to_string(header.rows) + " rows, more than " +
               std::to_string(kScrollbackMaxRows);
    }
    // An exact match means that each row below header.rows lies wholly inside the file.
    if (file_size != FileBytes(header.rows)) {
        return "is " + std::to_string(file_size) + " bytes long where " +
               std::to_string(header.rows) + " rows take " + std::to_string(FileBytes(header.rows));
    }
    return {};
}

int CreateScrollbackFile(std::span<const ScrollbackCells> rows) {
    // The oldest rows come first, so the tail is the newest: of 10003 rows, the first three are
    // dropped.
    if (rows.size() > kScrollbackMaxRows) rows = rows.last(kScrollbackMaxRows);
    return CreateScrollbackFile(
        static_cast<uint32_t>(rows.size()),
        [&rows](uint32_t i, uint8_t* cells) { std::copy(rows[i].begin(), rows[i].end(), cells); });
}

int CreateScrollbackFile(uint32_t rows, const std::function<void(uint32_t, uint8_t*)>& row) {
    if (rows > kScrollbackMaxRows) return CreateScrollbackFile(0, row);
    const int fd = memfd_create("dorvek-scrollback", MFD_CLOEXEC);
    if (fd < 0) return -1;
    ScrollbackHeader header;
    header.rows = rows;
    bool ok = WriteAll(fd, &header, sizeof header);
    // A few rows at a time: the history is never copied whole.
    constexpr uint32_t kRowsAtOnce = 64;
    uint8_t chunk[kRowsAtOnce * kScrollbackRowBytes];
    for (uint32_t first = 0; ok && first < rows; first += kRowsAtOnce) {
        // The last chunk may be short: 130 rows go out as 64, 64 and 2.
        const uint32_t n = std::min(kRowsAtOnce, rows - first);
        for (uint32_t i = 0; i < n; ++i) row(first + i, chunk + i * kScrollbackRowBytes);
        ok = WriteAll(fd, chunk, n * kScrollbackRowBytes);
    }
    if (!ok) {
        // close may change errno, from which the caller learns why the writing failed.
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool AttachScrollback() {
    const char* value = std::getenv("DORVEK_SCROLLBACK_FD");
    if (!value || !*value) return AttachScrollbackFd(-1);
    int n = -1;
    if (!ParseDescriptorNumber(value, n)) {
        // This path never reaches AttachScrollbackFd, so an earlier history is dropped here.
        Detach();
        std::fprintf(stderr,
                     "dorvek: DORVEK_SCROLLBACK_FD=%s is not a descriptor number; no history is "
                     "shown\n",
                     value);
        return false;
    }
    return AttachScrollbackFd(n);
}

bool AttachScrollbackFd(int fd) {
    // The old history goes first, so a refused descriptor leaves none.
    Detach();
    if (fd < 0) return true;
    struct stat st;
    // A memfd counts as a regular file; a pipe, a terminal or a closed descriptor is refused here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Refuse(fd, "is not a file");
    ScrollbackHeader header;
    if (!ReadAllAt(fd, &header, sizeof header, 0)) return Refuse(fd, "has no whole header");
    const std::string why = CheckScrollback(header, static_cast<uint64_t>(st.st_size));
    if (!why.empty()) return Refuse(fd, why);
    // A copy of its own, so the caller's descriptor stays the caller's.
    g_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // The copy's number is at least 3, so it cannot land on a closed standard stream. After a
    // failure g_fd is -1 and g_rows still 0.
    if (g_fd < 0) return Refuse(fd, std::string("cannot be kept: ") + std::strerror(errno));
    g_rows = header.rows;
    return true;
}

uint32_t ScrollbackRows() {
    return g_rows;
}

bool ScrollbackRow(uint32_t i, uint8_t* cells) {
    if (i >= g_rows) return false;
    // Read here first, so that a read failing halfway leaves the caller's cells as they were.
    uint8_t row[kScrollbackRowBytes];
    const uint64_t at = sizeof(ScrollbackHeader) + static_cast<uint64_t>(i) * kScrollbackRowBytes;
    if (!ReadAllAt(g_fd, row, sizeof row, at)) return false;
    std::memcpy(cells, row, sizeof row);
    return true;
}

}  // namespace pc
