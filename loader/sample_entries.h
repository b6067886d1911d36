// The sample entries: a readable template (assets/entries.txt) turned into
// an entries file of 85 records of 123 bytes (10,455 bytes,
// formats/entry_record.h).
//
// Each line of the template that is not blank or a '#' comment is one entry:
//
//   SLOT | NAME | FILE | PARAMETER
//
// SLOT is a..u or A..U (Menu One, upper and lower half), 2a..2u or 2A..2U
// (Menu Two), or a slot number 1 to 85. Blanks around the fields are removed.
// NAME holds at most 20 characters, FILE 70 and PARAMETER 30. FILE may list
// alternatives separated by ';': the first that names a file on this machine
// is taken, and an entry with none there is left out. In FILE, %DIST% stands
// for the DOS directory of the program's own files, where the shipped batch
// files lie.
//
// The build checks the template for the place it installs to; the loader
// makes the user's first entries file from it for the place it runs from.
// Plain C++ without the host: the build tool compiles this file too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/entry_record.h"

namespace sample_entries {

// The three texts of one record, as stored (code page 437).
struct Record {
    std::string name;
    std::string file;
    std::string parameter;
};
// Slot 1 to 85 of an entries file of formats::kEntriesFileSize bytes, read
// and written as the menu's MenuEntry. A length byte past its field's
// capacity reads as the capacity; a text written is cut to it, and the bytes
// past it are kept.
Record ReadRecord(const std::string& file, int slot);
void WriteRecord(std::string& file, int slot, const Record& record);

struct TemplateEntry {
    int line = 0;  // 1-based line of the template
    int slot = 0;  // 1 to 85
    std::string name;
    std::vector<std::string> files;  // the alternatives, in order
    std::string parameter;
};

// Reads a template. On a fault returns false with "LINE: what" in `error`.
bool ParseTemplate(std::string_view text, std::vector<TemplateEntry>& entries, std::string& error);

// What the template gives at one place.
struct Made {
    std::string file;  // formats::kEntriesFileSize bytes
    // "LINE: what" for each entry left out for its length.
    std::vector<std::string> too_long;
};

// The entries file for the program's files at DOS directory `place` (no
// trailing '\'). `exists` says whether a DOS path names a file here; an entry
// whose chosen file grows past 70 characters by the place is left out and
// named in `too_long`.
Made MakeEntriesFile(const std::vector<TemplateEntry>& entries, const std::string& place,
                     const std::function<bool(const std::string&)>& exists);

}  // namespace sample_entries
