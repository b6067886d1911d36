// Checks the sample entries template and builds an entries file from it.
//
//   make_entries TEMPLATE OUTPUT PLACE
//
// PLACE is the host directory that will hold the program's files (the
// installed one); %DIST% in the template becomes its DOS path, drive C:
// being the host's root. Any fault stops the build with a message naming
// the line: a field longer than its room, or a file name that grows too
// long at PLACE in any of its alternatives. OUTPUT takes the first
// alternative of each entry. The loader makes each user's entries from the
// same template, with the programs that are there.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loader/sample_entries.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_entries TEMPLATE OUTPUT PLACE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_entries: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<sample_entries::TemplateEntry> entries;
    std::string error;
    if (!sample_entries::ParseTemplate(text.str(), entries, error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string place = DosDirectory(argv[3]);
    // With no file taken as present, every alternative is measured.
    sample_entries::Made every =
        sample_entries::MakeEntriesFile(entries, place, [](const std::string&) { return false; });
    if (!every.too_long.empty()) {
        for (const std::string& why : every.too_long) {
            std::fprintf(stderr, "%s:%s (installed in %s)\n", argv[1], why.c_str(), argv[3]);
        }
        return 1;
    }
    sample_entries::Made first =
        sample_entries::MakeEntriesFile(entries, place, [](const std::string&) { return true; });

    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(first.file.data(), static_cast<std::streamsize>(first.file.size()));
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
