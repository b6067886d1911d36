// Pieces of the DOS personality shared by its files (dos.cpp, dos_faults.cpp,
// dos_files.cpp, dos_names.cpp, dos_replace.cpp).
// Nothing outside platform/ includes this header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace pc::dos_detail {

inline char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

// Counts a call of the operation on `path` (a DOS or a host path; only its
// last component matters); returns the injected code when this call is the
// one a test asked to fail, else 0.
uint16_t InjectedFault(DosOp op, std::string_view path);

// A record that no longer names an open file.
inline void ForgetFile(FileRec& f) {
    f.handle = -1;
    f.host_path.clear();
    f.replace_temp.clear();
    f.commit_on_close = false;
    f.busy_executable = false;
    f.write_error = 0;
}

// The names that lead back (dos_names.cpp), kept in low memory. `alias`
// marks NAME.EXE standing for the executable NAME. InitNames keeps the names
// that low memory holds and starts an empty table in fresh memory;
// ForgetNames empties it.
struct RememberedName {
    std::string host;
    bool alias = false;
};
void RememberName(const std::string& host_dir, std::string_view dos_name,
                  const std::string& host_name, bool alias);
std::optional<RememberedName> RememberedHostName(const std::string& host_dir,
                                                 std::string_view dos_name);
void ForgetNames();
void InitNames();

// The pieces of a replacement (dos_replace.cpp) that the writes to a running
// executable share with FileReplace. StartReplacementFile removes what a
// killed replacement of `f.host_path` left, then opens a new unique file
// beside it, with the old contents when `copy_contents`, at the old file
// position of f.handle when there is one, and makes it f's.
uint16_t StartReplacementFile(FileRec& f, int old_fd, bool copy_contents);
// Lands the replacement (see FileCommit) and closes f's file.
uint16_t CommitReplacement(FileRec& f, const std::string& backup_host);
// Closes and removes the new file.
void DropReplacement(FileRec& f);

}  // namespace pc::dos_detail
