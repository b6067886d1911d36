/*
 * Decides which host files count as programs and where bare names are looked up. DOS paths are
 * first turned into host paths, and the host's PATH is turned into DOS directories, keeping its
 * order because the first match wins in a search. The file system and the environment are read
 * again on every call.
 */
#include "platform/programs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace pc {

bool IsHostProgramFile(const std::string& host_path) {
    struct stat st;
    return !host_path.empty() && stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & 0111) != 0;
}

bool IsHostProgram(std::string_view dos_path, std::vector<std::string>* look_alikes) {
    return IsHostProgramFile(HostPath(dos_path, look_alikes));
}

std::vector<std::string> HostSearchPath() {
    std::vector<std::string> dirs;
    const char* path = std::getenv("PATH");
    if (!path) return dirs;
    std::string_view rest(path);
    for (;;) {
        std::size_t colon = rest.find(':');
        // Without a further colon the count is npos, which takes the whole remainder as the last
        // entry.
        std::string entry(rest.substr(0, colon));
        if (!entry.empty() && entry[0] == '/') dirs.push_back(entry);
        if (colon == std::string_view::npos) return dirs;
        rest.remove_prefix(colon + 1);
    }
}

std::vector<ShortString> ProgramSearchPath() {
    std::vector<ShortString> dirs;
    for (const std::string& entry : HostSearchPath()) {
        std::string dos = DosPathOfHost(entry);
        // A DOS path holds at most 79 characters; a longer one cannot be run.
        if (!dos.empty() && dos.size() <= 79) {
            ShortString d(dos);
            if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
        }
    }
    return dirs;
}

}  // namespace pc
