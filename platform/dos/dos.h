// The DOS file services over the host file system (the DOS personality).
//
// Drive C: is the host directory DORVEK_DRIVE_C (default /); D: to Z: exist
// when DORVEK_DRIVE_D ... are set. The current drive and each drive's current
// directory live in low memory (segment kDosStateSeg) and so outlive one
// program under the loader. DOS names match host names case-insensitively,
// component by component; '\' and '/' both separate; returned paths use '\'
// and upper case. A host executable without an extension is also seen as
// NAME.EXE.
//
// Names that lead back: a DOS name the machine made from a host name (the
// DOS form of a host path such as the program's own or the start directory,
// a find-first result and the directories on its way) is remembered per host
// directory, and that DOS name then means that host name and never another
// that differs only in case, even when the other is an exact match; a
// remembered name whose host entry is gone is not found. The names lie in
// low memory (kDosNamesSeg), so under the loader the menu and the loader
// share them: the loader opens the file the menu found.
//
// A name the machine did not make, when several host names fit it, leads to
// the one owned by the user or root (a look-alike another user made beside
// it is passed over); when that leaves none or more than one, the name is
// ambiguous and names no file: find-first gives 2 and HostPath nothing.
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
#include <vector>

#include "platform/base/pstring.h"
#include "platform/devices/cpu.h"

namespace pc {

// The direction tells the codes of a failed transfer apart: EIO is 100 (disk
// read error) for a read and 101 (disk write error) for a write.
enum class IoDirection : uint8_t { None, Read, Write };
uint16_t ErrnoToDos(int err, IoDirection dir = IoDirection::None);

// A record file (untyped file with a record length). FileReset opens for
// reading and writing (DOS access mode 2), so a read-only file gives 5, or
// for reading only (access mode 0), so a read-only file opens. Only regular
// files open: a directory, a FIFO or a device gives 5 without waiting.
struct FileRec {
    int handle = -1;
    uint16_t rec_len = 128;
    std::string host_path;  // the file the record names (for a replacement: its target)
    // A replacement's new contents (FileReplace, or the writes to a running
    // executable): a unique file beside host_path that takes its place.
    std::string replace_temp;
    bool commit_on_close = false;  // a running executable's copy replaces it at FileClose
    bool busy_executable = false;  // opened read-only because it is running
    // The code every write gets instead of being done: 150 on a read-only
    // file system, 5 on a file opened for reading only.
    uint16_t write_error = 0;
};

enum class FileAccess : uint8_t { ReadWrite, ReadOnly };
uint16_t FileReset(FileRec& f, std::string_view dos_path, uint16_t rec_len,
                   FileAccess access = FileAccess::ReadWrite);  // open existing
uint16_t FileRewrite(FileRec& f, std::string_view dos_path,
                     uint16_t rec_len);  // create or truncate

// Replacing a file in one step. FileReplace opens a new file under a unique
// name beside `dos_path`, created exclusively and never through a link
// (holding a copy of the file when `keep_contents`, else empty); the writes
// to `f` go there. FileCommit flushes it, gives it the mode and, where the
// process may, the owner of the file it replaces, keeps that file as
// `backup_dos_path` when one is named and the file exists, renames the new
// file over it and flushes the directory: at every moment the name holds
// either the old file or the new one, whole. FileClose without FileCommit
// drops the new file. A target that is read-only, or is there but not a
// regular file, gives 5 and stays as it is. A backup that cannot be
// replaced (read-only, not a regular file, any failure) stays as it is and
// the replacement still lands. Whatever happens no new name is left behind,
// and files left by a replacement of the same target that was killed (ours,
// regular, no longer in use) are removed when the next one starts.
// Faults count Create (Open with `keep_contents`) on the target at the
// start; Close, Rename on the target, Link and Rename on the backup at commit.
uint16_t FileReplace(FileRec& f, std::string_view dos_path, uint16_t rec_len, bool keep_contents);
uint16_t FileCommit(FileRec& f, std::string_view backup_dos_path = {});
// Removes what killed replacements of the host file `target` left beside it:
// files named "." + its name + "." + six letters or digits (the menu's) or
// twelve lower-case hexadecimal digits (the loader's) that are regular, the
// user's own and locked by no replacement still writing.
void RemoveReplacementLeftovers(const std::string& target);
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
constexpr std::size_t kDosPathLimit = 79;
ShortString FExpand(std::string_view dos_path);
// The same expansion before the cut: callers for whom a cut path would name
// another file tell by its length that it does not fit.
std::string ExpandPath(std::string_view dos_path);
void FSplit(std::string_view path, ShortString& dir, ShortString& name, ShortString& ext);

// Current drive (0 = A:) and directory, as DOS function 47h gives it ("C:\USR").
uint8_t CurrentDrive();
ShortString CurrentDirectory();

// Host path of a DOS path, or an empty string when its drive does not exist
// or a component fits several host names (see "Names that lead back" at the
// top); `look_alikes` then gets their host paths. Missing components are
// kept as written (for files about to be created).
std::string HostPath(std::string_view dos_path, std::vector<std::string>* look_alikes = nullptr);
// The DOS form of a host path, or empty when no drive holds it. Its names are
// remembered, as find-first's are (see "Names that lead back" at the top).
std::string DosPathOfHost(std::string_view host_path);

// A text file read by lines with the DOS rules: a line ends at CR (a LF
// right after it is skipped) or at LF; Ctrl-Z ends the file. It is opened for
// reading only, and only a regular file opens (else 5, without waiting). The
// file is read a block at a time as lines are asked for, so however large it
// is, a reader holds one block and the line it keeps; `read_limit` bytes at
// most are read, and what lies beyond them reads as the end of the file.
struct TextRec {
    int handle = -1;
    std::string host_path;
    std::string buffer;       // the block read last
    std::size_t pos = 0;      // the next character in buffer
    uint64_t unread = 0;      // bytes that may still be read from the file
    uint16_t read_error = 0;  // an error of a read ahead, for the next TextReadLn
    bool eof = false;         // Ctrl-Z, the limit or the file's end was reached
};
constexpr uint64_t kWholeFile = UINT64_MAX;
uint16_t TextReset(TextRec& t, std::string_view dos_path, uint64_t read_limit = kWholeFile);
// Reads one line; at most `capacity` characters are kept, the rest of the line is skipped.
uint16_t TextReadLn(TextRec& t, ShortString& line, uint8_t capacity = 255);
// True at the end of the file (it may read the next block to know).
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
    Rename,  // counted on the old name (a replacement's: on the target or the backup)
    Link,    // a replacement keeping the old file as the backup
    ChDir,
    FindFirst,
    Count
};
void SetDosFaultForTest(DosOp op, uint32_t nth, uint16_t code, std::string_view file = {});
void ClearDosFaultsForTest();

// The same faults from a text, for runs of the built programs: InitDos reads
// the environment variable DORVEK_DOS_FAULT, a comma-separated list of
// op:nth:code or op:nth:code:FILE, with op one of open, create, read, write,
// flush, seek, size, close, erase (or delete), rename, link, chdir,
// findfirst; nth
// from 1 and code from 1 to 65535, both decimal. Example:
//   DORVEK_DOS_FAULT=open:1:5:DORVEK.OVL,write:1:101
// An unset or empty variable injects nothing. A text with any bad item
// changes no fault and gives the reason in `error` (InitDos writes it to
// standard error), so a run never goes on with half of what it asked for.
// Every program that boots the DOS layer reads it, so under the loader each
// start of the menu counts its calls afresh.
bool SetDosFaultsFromText(std::string_view setting, std::string& error);

}  // namespace pc
