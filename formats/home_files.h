// The names of the files a home holds, as the menu opens them in its home
// directory and the loader makes, links and checks them.
#pragma once

namespace formats {

inline constexpr const char* kMenuFile = "DV0594.EXE";      // the menu, with its settings
inline constexpr const char* kResourceFile = "DORVEK.OVL";  // fonts and pictures
inline constexpr const char* kManualFile = "DORVEK.DOC";    // the documentation viewer's text
inline constexpr const char* kEntriesFile = "DORVEK.DAT";   // the entries (entry_record.h)
// The entries as they were before the last save.
inline constexpr const char* kEntriesBackupFile = "DORVEK.BAK";

}  // namespace formats
