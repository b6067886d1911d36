// The last program's scrollback: the rows of the DOS screen that scrolled
// off above it, handed from the loader to the menu so that View OS Screen
// can show them above the saved screen.
//
// The loader writes them, oldest first, into a memory file (memfd) before a
// start of the menu and hands it over as the inherited descriptor named in
// DORVEK_SCROLLBACK_FD. The file is a ScrollbackHeader followed by `rows`
// rows of kScrollbackColumns cells, each cell a code page 437 character and
// its attribute byte, as text video memory holds them. The header's words
// are in the host's byte order: writer and reader run on the same machine.
//
// The menu reads the file through ScrollbackRows and ScrollbackRow only. A
// file that is not exactly what its header says (another magic or version,
// other columns, more than kScrollbackMaxRows rows, another length) is
// refused as a whole: the menu then has no history, and says so once on
// standard error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace pc {

constexpr int kScrollbackColumns = 80;
constexpr std::size_t kScrollbackRowBytes = kScrollbackColumns * 2;
constexpr uint32_t kScrollbackMaxRows = 10000;
constexpr uint32_t kScrollbackMagic = 0x42535644;  // "DVSB"
constexpr uint16_t kScrollbackVersion = 1;

struct ScrollbackHeader {
    uint32_t magic = kScrollbackMagic;
    uint16_t version = kScrollbackVersion;
    uint16_t columns = kScrollbackColumns;
    uint32_t rows = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(ScrollbackHeader) == 16);

// One row: character, attribute, character, attribute, ...
using ScrollbackCells = std::array<uint8_t, kScrollbackRowBytes>;

// Empty when a file of file_size bytes that starts with `header` is a
// scrollback this reader can show; otherwise why not.
std::string CheckScrollback(const ScrollbackHeader& header, uint64_t file_size);

// The loader's side: a new memory file (close-on-exec) holding `rows`,
// oldest first; only the newest kScrollbackMaxRows are kept. -1 with errno
// set when it cannot be made.
int CreateScrollbackFile(std::span<const ScrollbackCells> rows);
// The same from a source of `rows` rows: row(i, cells) fills row i (0 the
// oldest) into cells[kScrollbackRowBytes]. The rows are written a few at a
// time, so no copy of the whole history is made.
int CreateScrollbackFile(uint32_t rows, const std::function<void(uint32_t, uint8_t*)>& row);

// The menu's side. AttachScrollback takes the descriptor in
// DORVEK_SCROLLBACK_FD (none when the variable is unset or empty) and is
// called once at the machine's start. AttachScrollbackFd takes `fd` (-1:
// none) instead. The reader keeps a copy of an accepted descriptor, so the
// caller's stays the caller's to close. False when the descriptor was
// refused (why on standard error); there is no history then.
bool AttachScrollback();
bool AttachScrollbackFd(int fd);

// The number of history rows, 0 when there is none.
uint32_t ScrollbackRows();
// Row i (0 the oldest) into cells[kScrollbackRowBytes]; false, with the
// cells untouched, for a row that is not there or cannot be read.
bool ScrollbackRow(uint32_t i, uint8_t* cells);

}  // namespace pc
