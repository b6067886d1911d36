// Builds an entries file (85 records of 123 bytes, 10,455 bytes) from a
// readable text file.
//
//   make_entries INPUT OUTPUT DIST_DIR
//
// Each line of INPUT that is not blank or a '#' comment is one entry:
//
//   SLOT | NAME | FILE | PARAMETER
//
// SLOT is a..u or A..U (Menu One, upper and lower half), 2a..2u or 2A..2U
// (Menu Two), or a slot number 1 to 85. Blanks around the fields are
// removed. NAME holds at most 20 characters, FILE 70, PARAMETER 30. In FILE,
// %DIST% stands for the DOS path of DIST_DIR (drive C: being the host's
// root), where the shipped batch files lie; an entry that grows too long by
// it is left out with a warning, so a deep build directory does not stop the
// build. Any other fault in INPUT stops with a message naming the line.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSlots = 85;
constexpr std::size_t kRecord = 123;
struct Field {
    std::size_t offset;
    std::size_t capacity;
    const char* name;
};
constexpr Field kFields[3] = {{0, 20, "name"}, {21, 70, "file"}, {92, 30, "parameter"}};

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

std::vector<std::string> SplitBars(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = line.find('|', start);
        parts.push_back(Trim(line.substr(start, bar == std::string::npos ? bar : bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return parts;
}

// The slot number of a slot name, or 0 when it names none.
int SlotOf(const std::string& s) {
    if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'u') return 1 + (s[0] - 'a');
    if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'U') return 22 + (s[0] - 'A');
    if (s.size() == 2 && s[0] == '2' && s[1] >= 'a' && s[1] <= 'u') return 43 + (s[1] - 'a');
    if (s.size() == 2 && s[0] == '2' && s[1] >= 'A' && s[1] <= 'U') return 64 + (s[1] - 'A');
    if (s.empty() || s.size() > 2 || s.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    int n = std::stoi(s);
    return n >= 1 && n <= kSlots ? n : 0;
}

// The DOS form of a host directory on drive C: (the host's root).
std::string DosDirectory(const std::string& host) {
    std::string dos = "C:";
    std::string rest = host;
    while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
    for (char c : rest) {
        if (c == '/') {
            dos += '\\';
        } else {
            dos += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    if (dos == "C:") dos += '\\';
    return dos;
}

std::string Substitute(std::string s, const std::string& dist) {
    const std::string key = "%DIST%";
    for (std::size_t p = s.find(key); p != std::string::npos; p = s.find(key, p + dist.size())) {
        s.replace(p, key.size(), dist);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_entries INPUT OUTPUT DIST_DIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "make_entries: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string dist = DosDirectory(argv[3]);
    std::string file(kSlots * kRecord, '\0');
    std::vector<int> defined_at(kSlots + 1, 0);

    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        auto fail = [&](const std::string& why) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], lineNo, why.c_str());
            return 1;
        };
        std::vector<std::string> parts = SplitBars(line);
        if (parts.size() != 4) return fail("expected SLOT | NAME | FILE | PARAMETER");
        int slot = SlotOf(parts[0]);
        if (slot == 0)
            return fail("'" + parts[0] + "' is not a slot (a-u, A-U, 2a-2u, 2A-2U, 1-85)");
        if (defined_at[slot]) {
            return fail("slot " + parts[0] + " is already set on line " +
                        std::to_string(defined_at[slot]));
        }
        defined_at[slot] = lineNo;
        if (parts[1].empty()) return fail("an entry needs a name");
        std::string texts[3] = {parts[1], parts[2], parts[3]};
        for (int f = 0; f < 3; ++f) {
            if (texts[f].size() > kFields[f].capacity) {
                return fail(std::string("the ") + kFields[f].name + " is longer than " +
                            std::to_string(kFields[f].capacity) + " characters");
            }
        }
        texts[1] = Substitute(texts[1], dist);
        if (texts[1].size() > kFields[1].capacity) {
            std::fprintf(stderr,
                         "%s:%d: warning: entry left out: its file name %s is longer than %zu "
                         "characters in this build directory\n",
                         argv[1], lineNo, texts[1].c_str(), kFields[1].capacity);
            continue;
        }
        char* record = file.data() + (slot - 1) * kRecord;
        for (int f = 0; f < 3; ++f) {
            record[kFields[f].offset] = static_cast<char>(texts[f].size());
            std::memcpy(record + kFields[f].offset + 1, texts[f].data(), texts[f].size());
        }
    }

    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        if (!out) {
            std::fprintf(stderr, "make_entries: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "make_entries: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
