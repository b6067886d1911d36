/*
 * Turns a text template of menu entries into the bytes of an entries file, and reads or writes
 * single records of such a file. ParseTemplate checks the text and yields entries with their slot
 * numbers; MakeEntriesFile takes those, picks for each the first alternative file that exists, and
 * puts it in place through WriteRecord. ReadRecord and WriteRecord both go through a MenuEntry
 * copied out of the file's bytes. The slot numbers are range-checked while parsing and not again
 * later.
 */
#include "loader/sample_entries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sample_entries {

namespace {

using formats::MenuEntry;

constexpr int kSlots = formats::kEntrySlots;

// The template's three fields, as a record holds them.
struct Field {
    std::size_t capacity;
    const char* name;
};
// The order counts: ParseTemplate walks these beside its own list of texts, and MakeEntriesFile
// takes the file name's limit from index 1.
constexpr Field kFields[3] = {{formats::kMenuNameCapacity, "name"},
                              {formats::kFileNameCapacity, "file"},
                              {formats::kParameterCapacity, "parameter"}};
constexpr std::string_view kPlaceKey = "%DIST%";

// Strips spaces only; a tab stays part of the text.
std::string Trim(std::string_view s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return "";
    std::size_t b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

// Gives one part more than there are separators, empty ones included: "a||b" gives "a", "" and
// "b", and an empty line one empty part.
std::vector<std::string> SplitAt(std::string_view line, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = line.find(sep, start);
        parts.push_back(Trim(line.substr(start, at == std::string_view::npos ? at : at - start)));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

// The slot number of a slot name, or 0 when it names none.
int SlotOf(const std::string& s) {
    // Four runs of 21 letters: "c" is 3, "C" is 24, "2c" is 45 and "2C" is 66. Slot 85 has no
    // letter form and is reached by number.
    if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'u') return 1 + (s[0] - 'a');
    if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'U') return 22 + (s[0] - 'A');
    if (s.size() == 2 && s[0] == '2' && s[1] >= 'a' && s[1] <= 'u') return 43 + (s[1] - 'a');
    if (s.size() == 2 && s[0] == '2' && s[1] >= 'A' && s[1] <= 'U') return 64 + (s[1] - 'A');
    if (s.empty() || s.size() > 2 || s.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    // At most two digits get here, so stoi can neither throw nor overflow. "07" and "g" both give
    // 7.
    int n = std::stoi(s);
    return n >= 1 && n <= kSlots ? n : 0;
}

std::string AtPlace(std::string s, const std::string& place) {
    // The search resumes behind the inserted text, so a place that itself contains the key is not
    // expanded again, which would never end.
    for (std::size_t p = s.find(kPlaceKey); p != std::string::npos;
         p = s.find(kPlaceKey, p + place.size())) {
        s.replace(p, kPlaceKey.size(), place);
    }
    return s;
}

}  // namespace

bool ParseTemplate(std::string_view text, std::vector<TemplateEntry>& entries, std::string& error) {
    entries.clear();
    // Indexed by slot number, holding the line that set it; 0 means free, since lines count from
    // 1.
    std::vector<int> defined_at(kSlots + 1, 0);
    int line_no = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        // Every failure empties the list, so a caller never gets half a template.
        auto fail = [&](const std::string& why) {
            error = std::to_string(line_no) + ": " + why;
            entries.clear();
            return false;
        };
        std::vector<std::string> parts = SplitAt(line, '|');
        if (parts.size() != 4) return fail("expected SLOT | NAME | FILE | PARAMETER");
        TemplateEntry e;
        e.line = line_no;
        e.slot = SlotOf(parts[0]);
        if (e.slot == 0)
            return fail("'" + parts[0] + "' is not a slot (a-u, A-U, 2a-2u, 2A-2U, 1-85)");
        if (defined_at[e.slot]) {
            return fail("slot " + parts[0] + " is already set on line " +
                        std::to_string(defined_at[e.slot]));
        }
        defined_at[e.slot] = line_no;
        e.name = parts[1];
        e.parameter = parts[3];
        if (e.name.empty()) return fail("an entry needs a name");
        for (const std::string& f : SplitAt(parts[2], ';')) {
            if (f.empty()) return fail("an empty file name among the alternatives");
            e.files.push_back(f);
        }
        // The middle one is null because the file names are a list, read from e.files instead.
        // Lengths are measured here with %DIST% unexpanded; MakeEntriesFile measures the expanded
        // name.
        const std::string* texts[3] = {&e.name, nullptr, &e.parameter};
        for (int f = 0; f < 3; ++f) {
            for (std::size_t i = 0; i < (f == 1 ? e.files.size() : 1); ++i) {
                const std::string& t = f == 1 ? e.files[i] : *texts[f];
                if (t.size() > kFields[f].capacity) {
                    return fail(std::string("the ") + kFields[f].name + " " + t +
                                " is longer than " + std::to_string(kFields[f].capacity) +
                                " characters");
                }
            }
        }
        entries.push_back(std::move(e));
    }
    return true;
}

Made MakeEntriesFile(const std::vector<TemplateEntry>& entries, const std::string& place,
                     const std::function<bool(const std::string&)>& exists) {
    Made made;
    made.file.assign(formats::kEntriesFileSize, '\0');
    for (const TemplateEntry& e : entries) {
        std::string chosen;
        for (const std::string& f : e.files) {
            std::string here = AtPlace(f, place);
            // A name too long ends the search and drops the entry, even if a later alternative
            // would fit. One behind a match is never looked at.
            if (here.size() > kFields[1].capacity) {
                made.too_long.push_back(std::to_string(e.line) + ": the sample entry \"" + e.name +
                                        "\" is left out: " + here +
                                        " is longer than the 70 characters of a file name");
                chosen.clear();
                break;
            }
            if (exists(here)) {
                chosen = here;
                break;
            }
        }
        // An entry with no existing file is left out without a message, and its slot stays zero
        // bytes.
        if (chosen.empty()) continue;
        WriteRecord(made.file, e.slot, Record{e.name, chosen, e.parameter});
    }
    return made;
}

namespace {

// Slot 1 starts at offset 0. The slot must be 1 or more and its whole record inside the file, as
// nothing is checked here.
MenuEntry EntryAt(const std::string& file, int slot) {
    MenuEntry entry;
    std::memcpy(static_cast<void*>(&entry), file.data() + (slot - 1) * formats::kRecordSize,
                formats::kRecordSize);
    return entry;
}

}  // namespace

Record ReadRecord(const std::string& file, int slot) {
    const MenuEntry entry = EntryAt(file, slot);
    return Record{entry.MenuName.Str(), entry.FileName.Str(), entry.Parameter.Str()};
}

// Starts from the record already there, so whatever the three assignments don't touch is written
// back unchanged.
void WriteRecord(std::string& file, int slot, const Record& r) {
    MenuEntry entry = EntryAt(file, slot);
    entry.MenuName.Assign(r.name);
    entry.FileName.Assign(r.file);
    entry.Parameter.Assign(r.parameter);
    std::memcpy(file.data() + (slot - 1) * formats::kRecordSize, static_cast<const void*>(&entry),
                formats::kRecordSize);
}

}  // namespace sample_entries
