// The DOS file services over the host file system (the DOS personality).
//
// Drive C: is the host directory DORVEK_DRIVE_C (default /); D: to Z: exist
// when DORVEK_DRIVE_D ... are set. The current drive and each drive's current
// directory live in low memory (segment kDosStateSeg) and so outlive one
// program under the loader. DOS names match host names case-insensitively,
// component by component (an exact match wins, else the first in byte order);
// '\' and '/' both separate; returned paths use '\' and upper case. A host
// executable without an extension is also seen as NAME.EXE.
//
// Every call returns its result code at once, as {$I-} code does with
// IOResult: 0 for success, else a DOS error code (2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, ...) or a run-time I/O code
// (100 disk read error, 101 disk write error, 102 file not assigned, 103 file
// not open, 150 disk write-protected, 152 drive not ready, ...). Failures map
// from errno through one table (ErrnoToDos).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cpu.h"
#include "platform/pstring.h"

namespace pc {

// The direction tells the codes of a failed transfer apart: EIO is 100 (disk
// read error) for a read and 101 (disk write error) for a write.
enum class IoDirection : uint8_t { None, Read, Write };
uint16_t ErrnoToDos(int err, IoDirection dir = IoDirection::None);

// A record file (untyped file with a record length). Opened for reading and
// writing (DOS access mode 2), so a read-only file gives 5.
struct FileRec {
    int handle = -1;
    uint16_t rec_len = 128;
    std::string host_path;
    // Writes to a running executable go to a copy beside it, renamed over the
    // original on close, keeping its mode.
    std::string replace_temp;
    bool busy_executable = false;  // opened read-only because it is running
    uint32_t replace_mode = 0;
    // The code every write gets instead of being done: 150 on a read-only file system.
    uint16_t write_error = 0;
};

uint16_t FileReset(FileRec& f, std::string_view dos_path, uint16_t rec_len);  // open existing
uint16_t FileRewrite(FileRec& f, std::string_view dos_path,
                     uint16_t rec_len);  // create or truncate
// Reads or writes `count` records; a short read is code 100, a short write 101.
uint16_t FileBlockRead(FileRec& f, void* buf, uint16_t count);
uint16_t FileBlockWrite(FileRec& f, const void* buf, uint16_t count);
// Flushes the file's data to the device (for writes that must be whole before a rename).
uint16_t FileFlush(FileRec& f);
uint16_t FileSeek(FileRec& f, uint32_t record);
uint16_t FileSize(FileRec& f, uint32_t& records);  // whole records
uint16_t FileClose(FileRec& f);

uint16_t FileErase(std::string_view dos_path);
uint16_t FileRename(std::string_view old_dos_path, std::string_view new_dos_path);
uint16_t ChDir(std::string_view dos_path);  // "C:" only selects the drive

// DOS find-first (function 4Eh). Returns the DOS error (0, 2, 3, 18, ...).
struct SearchRec {
    uint8_t attr = 0;
    uint32_t size = 0;
    std::string name;  // 8.3, upper case
};
uint16_t FindFirst(std::string_view dos_path, uint8_t attr_mask, SearchRec& found);

// DOS find-first matches names with '*' and '?' in the last component too;
// entries with the hidden, system or directory attribute are found only when
// the mask has that bit.

// Path expansion to an upper-case full path (drive, current directory of that
// drive for a relative name, "." and ".." resolved, at most 79 characters as
// the run-time's path strings hold), and its split into directory (through
// the last '\'), name and extension (from the last dot of the name, at most 4
// characters; the rest of a longer extension is dropped, as the run-time does).
ShortString FExpand(std::string_view dos_path);
void FSplit(std::string_view path, ShortString& dir, ShortString& name, ShortString& ext);

// Current drive (0 = A:) and directory, as DOS function 47h gives it ("C:\USR").
uint8_t CurrentDrive();
ShortString CurrentDirectory();

// Host path of a DOS path, or an empty string when its drive does not exist.
// Missing components are kept as written (for files about to be created).
std::string HostPath(std::string_view dos_path);
// The DOS form of a host path, or empty when no drive holds it.
std::string DosPathOfHost(std::string_view host_path);

// A text file read by lines with the DOS rules: a line ends at CR (a LF
// right after it is skipped) or at LF; Ctrl-Z ends the file.
struct TextRec {
    int handle = -1;
    std::string host_path;
    std::string buffer;
    std::size_t pos = 0;
    bool eof = false;
    bool read_all = false;
};
uint16_t TextReset(TextRec& t, std::string_view dos_path);
// Reads one line; at most `capacity` characters are kept, the rest of the line is skipped.
uint16_t TextReadLn(TextRec& t, ShortString& line, uint8_t capacity = 255);
bool TextEof(TextRec& t);
uint16_t TextClose(TextRec& t);

// DOS functions 35h and 25h.
FarPtr DosGetVector(uint8_t n);
void DosSetVector(uint8_t n, FarPtr handler);

// Called once at boot: drives from the environment; the current drive and
// directory from the host working directory unless low memory already holds them.
// Also clears every fault set for a test.
void InitDos();

// The DOS code for a host path that does not exist: 3 (path not found) when
// its directory is missing too, else 2 (file not found).
uint16_t MissingPathCode(const std::string& host_path);

// The host directory of a drive (0 = A:), or empty when the drive does not exist.
std::string DriveRoot(uint8_t drive);

// Fault injection for tests: the n-th call (1-based, counted from this call)
// of an operation fails with `code` and does nothing else. With a file name
// ("DORVEK.DAT", any case), only calls on a file of that name count; the name
// is the last component of the path the call names, or of the file it works
// on. One fault per operation; InitDos clears them all. A failed read or
// write leaves the file position where it was. A failed close still closes
// the file; a running executable's patched copy is then dropped, not renamed
// over it.
enum class DosOp : uint8_t {
    Open,    // FileReset, TextReset
    Create,  // FileRewrite
    Read,    // FileBlockRead, TextReadLn
    Write,
    Flush,
    Seek,
    Size,
    Close,  // FileClose, TextClose
    Erase,
    Rename,  // counted on the old name
    ChDir,
    FindFirst,
    Count
};
void SetDosFaultForTest(DosOp op, uint32_t nth, uint16_t code, std::string_view file = {});
void ClearDosFaultsForTest();

// The same faults from a text, for runs of the built programs: InitDos reads
// the environment variable DORVEK_DOS_FAULT, a comma-separated list of
// op:nth:code or op:nth:code:FILE, with op one of open, create, read, write,
// flush, seek, size, close, erase (or delete), rename, chdir, findfirst; nth
// from 1 and code from 1 to 65535, both decimal. Example:
//   DORVEK_DOS_FAULT=open:1:5:DORVEK.OVL,write:1:101
// An unset or empty variable injects nothing. A text with any bad item
// changes no fault and gives the reason in `error` (InitDos writes it to
// standard error), so a run never goes on with half of what it asked for.
// Every program that boots the DOS layer reads it, so under the loader each
// start of the menu counts its calls afresh.
bool SetDosFaultsFromText(std::string_view setting, std::string& error);

}  // namespace pc
