/*
 * Puts the desktop's installed applications into the empty slots of an entries file. The data
 * directories are searched for desktop entries, which are filtered, sorted by name and then
 * written as records into an image of the file held in memory. The import reads that image from
 * disk, has it filled, and commits it with a backup only when something was added. The set-up of a
 * new home uses the same search and fill on its sample entries, without the import's file
 * handling.
 */
#include "loader/import.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "formats/entry_record.h"
#include "loader/sample_entries.h"
#include "platform/base/cp437.h"
#include "platform/dos/desktop_entry.h"
#include "platform/dos/dos.h"
#include "platform/dos/programs.h"

namespace loader {

namespace {

constexpr int kLastSlot = 84;  // 85 is the OS shell's scratch entry
// Directories below "applications" are looked into this deep at most: a
// loop of links cannot hold the import.
constexpr int kDepth = 8;

// The user's own directory comes first, and InstalledApplications relies on that order: the first
// file with an ID wins. An unset or empty XDG_DATA_DIRS gives the two default directories.
std::vector<std::string> DataDirectories() {
    std::vector<std::string> dirs;
    if (std::string home = UserDataDirectory(); !home.empty()) dirs.push_back(home);
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string_view rest = env && *env ? env : "/usr/local/share:/usr/share";
    for (;;) {
        const std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // A relative directory would be read from wherever dorvek was started.
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
        // Without a colon the piece just taken was the last one, so the loop ends here and not on
        // an empty rest.
        if (colon == std::string_view::npos) return dirs;
        rest.remove_prefix(colon + 1);
    }
}

// The desktop entry files below `dir`, with their IDs, in byte order of
// their names.
void Collect(const std::string& dir, const std::string& prefix, int depth,
             std::vector<std::pair<std::string, std::string>>& found) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Closed before the descent, so nested directories do not hold descriptors open together.
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        struct stat st;
        // stat follows links, so a linked file or directory counts like a real one; a dangling
        // link is skipped.
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // The ID carries the path below "applications" with dashes: kde/foo.desktop becomes
            // kde-foo.desktop.
            if (depth > 0) Collect(path, prefix + name + "-", depth - 1, found);
        } else if (S_ISREG(st.st_mode) && pc::IsDesktopEntryName(name) &&
                   name.ends_with(".desktop")) {
            found.emplace_back(prefix + name, path);
        }
    }
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Orders names without regard to ASCII case. Names that differ only in case fall back to the ID,
// which is unique in the list, so the sorted order does not depend on the search order.
bool NameBefore(const Application& a, const Application& b) {
    const bool less =
        std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                     [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
    const bool more =
        std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                     [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
    if (less || more) return less;
    return a.id < b.id;
}

// Code page 437 from UTF-8; a character the code page lacks, or a broken
// sequence, becomes '?'.
std::string ToCp437(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        // The lead byte gives the length, and 0 marks a byte that cannot start a character. C3 A9
        // has length 2: 0x03 from the lead, then 0x03 << 6 | 0x29 = 0xE9.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t u = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        // Checked before the loop so that a sequence cut off at the end of the string is not read
        // past it.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<uint8_t>(s[i + static_cast<std::size_t>(k)]);
            ok = (c >> 6) == 2;
            u = (u << 6) | (c & 0x3F);
        }
        const int cp = ok ? pc::UnicodeToCp437(u) : -1;
        // Control characters would draw as their graphic stand-ins.
        out += cp >= 0x20 ? static_cast<char>(cp) : '?';
        // After a broken sequence only one byte is passed over, so a good character right behind
        // it is still found.
        i += ok ? static_cast<std::size_t>(len) : 1;
    }
    return out;
}

// Four runs of 21 letters: slot 1 is "a", 22 is "A", 43 is "2a" and 84 is "2U". Slot 85 would come
// out as "2a" again, so callers must stay within kLastSlot.
std::string SlotName(int slot) {
    const int half = (slot - 1) / 21, at = (slot - 1) % 21;
    std::string name = half >= 2 ? "2" : "";
    name += static_cast<char>((half % 2 == 0 ? 'a' : 'A') + at);
    return name;
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace

std::vector<Application> InstalledApplications() {
    std::vector<Application> apps;
    std::set<std::string> ids;
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    for (const std::string& data : DataDirectories()) {
        std::vector<std::pair<std::string, std::string>> found;
        Collect(data + "/applications", "", kDepth, found);
        for (const auto& [id, path] : found) {
            // The ID is taken before the file is read, so a user's entry that is hidden or
            // unreadable still masks a later one with the same ID.
            if (!ids.insert(id).second) continue;
            pc::DesktopEntry entry;
            std::string why;
            if (pc::ReadDesktopFile(path, entry, why) != 0) continue;
            if (!pc::ShownOnDesktop(entry, current ? current : "")) continue;
            apps.push_back(Application{id, entry.name, path});
        }
    }
    std::sort(apps.begin(), apps.end(), NameBefore);
    return apps;
}

// Cuts after the conversion, when one byte is one character. The search for a space includes the
// position at capacity, so a word that ends exactly there survives: "Text Editor Pro" gives "Text
// Editor" for 11 and "Text" for 10. Without a usable space the name is cut hard at capacity.
std::string EntryName(std::string_view utf8_name, std::size_t capacity) {
    std::string name = ToCp437(utf8_name);
    if (name.size() <= capacity) return name;
    std::size_t cut = name.rfind(' ', capacity);
    while (cut != std::string::npos && cut > 0 && name[cut - 1] == ' ') --cut;
    name.resize(cut == std::string::npos || cut == 0 ? capacity : cut);
    return name;
}

// Changes `file` in place and leaves occupied slots alone. Applications whose DOS path is already
// in a record are passed over without a line in either list, so a second import does not add them
// twice.
Filled FillEmptySlots(std::string& file, const std::vector<Application>& apps) {
    Filled filled;
    std::set<std::string> present;
    for (int slot = 1; slot <= formats::kEntrySlots; ++slot) {
        present.insert(Upper(sample_entries::ReadRecord(file, slot).file));
    }
    // Kept across applications: the slots behind it are occupied or just filled, so one pass over
    // the file is enough.
    int slot = 1;
    for (const Application& app : apps) {
        const std::string dos = pc::DosPathOfHost(app.host_path);
        if (!dos.empty() && present.count(Upper(dos))) continue;
        if (dos.empty() || dos.size() > formats::kFileNameCapacity) {
            filled.left_out.push_back(app.name + ": its file " + app.host_path +
                                      (dos.empty() ? " lies on no DOS drive"
                                                   : " has a DOS path longer than 70 characters"));
            continue;
        }
        for (; slot <= kLastSlot; ++slot) {
            const sample_entries::Record r = sample_entries::ReadRecord(file, slot);
            // Both must be empty; a record with only a name or only a file belongs to the user and
            // is kept.
            if (r.name.empty() && r.file.empty()) break;
        }
        if (slot > kLastSlot) {
            filled.left_out.push_back(app.name + ": no empty slot is left");
            continue;
        }
        const std::string name = EntryName(app.name, formats::kMenuNameCapacity);
        sample_entries::WriteRecord(file, slot, sample_entries::Record{name, dos, ""});
        present.insert(Upper(dos));
        std::string line = SlotName(slot);
        line.resize(4, ' ');
        line += name;
        line.resize(4 + formats::kMenuNameCapacity + 2, ' ');
        filled.added.push_back(line + dos);
        ++slot;
    }
    return filled;
}

int ImportApplications(const Home& home) {
    const std::string host = home.dir + "/" + kEntriesFile;
    const std::string dos = pc::DosPathOfHost(host);
    if (dos.empty()) {
        std::fprintf(stderr, "dorvek: %s lies on no DOS drive\n", host.c_str());
        return 1;
    }
    // Swaps the file name at the end of the DOS path for the backup's name, keeping the directory.
    const std::string backup =
        dos.substr(0, dos.size() - std::string_view(kEntriesFile).size()) + kEntriesBackupFile;
    // Stays all zero bytes when the file holds no records, and is then filled like one that was
    // read.
    std::string file(formats::kEntriesFileSize, '\0');
    pc::FileRec f;
    uint16_t code = pc::FileReplace(f, dos, formats::kRecordSize, true);
    uint32_t records = 0;
    if (code == 0) code = pc::FileSize(f, records);
    // Also bounds the block read below: past this check the count is 0 or kEntrySlots, so it fits
    // the buffer.
    if (code == 0 && records != 0 && records != formats::kEntrySlots) {
        pc::FileClose(f);
        std::fprintf(stderr,
                     "dorvek: %s holds %u records, not the %d of an entries file; it is left as "
                     "it is\n",
                     host.c_str(), records, formats::kEntrySlots);
        return 1;
    }
    if (code == 0 && records != 0) code = pc::FileSeek(f, 0);
    if (code == 0 && records != 0) {
        code = pc::FileBlockRead(f, file.data(), static_cast<uint16_t>(records));
    }
    if (code != 0) {
        pc::FileClose(f);
        std::fprintf(stderr, "dorvek: cannot read %s (DOS error %u)\n", host.c_str(), code);
        return 1;
    }
    const Filled filled = FillEmptySlots(file, InstalledApplications());
    for (const std::string& line : filled.added) std::printf("added     %s\n", line.c_str());
    for (const std::string& line : filled.left_out) std::printf("not added %s\n", line.c_str());
    // Nothing to add means no write and no commit, so an existing backup is not replaced by an
    // identical copy.
    if (filled.added.empty()) {
        pc::FileClose(f);
        std::printf("%s is unchanged\n", host.c_str());
        return 0;
    }
    // The read left the position behind the last record. The whole image is written, so a file
    // that was empty gets its full number of records.
    code = pc::FileSeek(f, 0);
    if (code == 0) code = pc::FileBlockWrite(f, file.data(), formats::kEntrySlots);
    if (code == 0) code = pc::FileFlush(f);
    if (code == 0) {
        // Reached only after the write and the flush succeeded; a failure in either closes the
        // file without a commit.
        code = pc::FileCommit(f, backup);
    } else {
        pc::FileClose(f);
    }
    if (code != 0) {
        std::fprintf(stderr, "dorvek: cannot write %s (DOS error %u); it is left as it was\n",
                     host.c_str(), code);
        return 1;
    }
    std::printf("%zu added to %s; the old entries are kept in DORVEK.BAK\n", filled.added.size(),
                host.c_str());
    return 0;
}

}  // namespace loader
