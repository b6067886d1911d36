#include "platform/programs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace pc {

bool IsHostProgram(std::string_view dos_path) {
    std::string host = HostPath(dos_path);
    struct stat st;
    return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & 0111) != 0;
}

std::vector<ShortString> ProgramSearchPath() {
    std::vector<ShortString> dirs;
    const char* path = std::getenv("PATH");
    if (!path) return dirs;
    std::string_view rest(path);
    for (;;) {
        std::size_t colon = rest.find(':');
        std::string entry(rest.substr(0, colon));
        if (!entry.empty() && entry[0] == '/') {
            std::string dos = DosPathOfHost(entry);
            // A DOS path holds at most 79 characters; a longer one cannot be run.
            if (!dos.empty() && dos.size() <= 79) {
                ShortString d(dos);
                if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
            }
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

}  // namespace pc
