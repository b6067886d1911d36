// A stand-in for the menu executable in the loader's tests. Installed as
// DV0594.EXE beside a copy of the loader, it follows STANDIN.TXT in its own
// directory, one line for each start:
//
//   QUIT                          word 0 of the hand-off area := 0
//   RUN dos-dir|path|tail         ChDir(dos-dir) when not empty, then the
//                                 two far pointers to path and tail
//   RAW seg:ofs seg:ofs           only the two far pointers, as given (hex)
//   NONE                          the area is left as it is
//   EXIT n                        ends with exit code n, area untouched
//   KILL                          ends by SIGKILL
//
// Past the last line it quits. Each start appends to STANDIN.LOG a line with
// its argument, the descriptor of low memory, its working directory, word 0
// of the hand-off area, the history it was handed (HISTORY none without
// one, else the number of rows and the text of the oldest) and the text
// rows of the DOS screen it was given.
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/handoff.h"
#include "platform/devices/lowmem.h"
#include "platform/dos/dos.h"
#include "platform/host/menu_go.h"
#include "platform/host/scrollback.h"

namespace {

std::string OwnDirectory() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    return self.substr(0, self.find_last_of('/') + 1);
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void PutString(uint16_t seg, uint16_t ofs, const std::string& s) {
    pc::SetMemB(seg, ofs, static_cast<uint8_t>(s.size()));
    pc::CopyToLow(seg, static_cast<uint16_t>(ofs + 1), s.data(), s.size());
}

std::string ScreenRows() {
    std::string rows;
    for (int r = 0; r < 25; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) {
            row += static_cast<char>(pc::MemB(0xB800, static_cast<uint16_t>((r * 80 + c) * 2)));
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        if (!row.empty()) rows += " [" + std::to_string(r) + ":" + row + "]";
    }
    return rows;
}

std::string History() {
    const char* var = std::getenv("DORVEK_SCROLLBACK_FD");
    if (!var) return "none";
    if (!pc::AttachScrollback()) return "refused";
    std::string out = std::to_string(pc::ScrollbackRows());
    uint8_t cells[pc::kScrollbackRowBytes];
    if (pc::ScrollbackRow(0, cells)) {
        std::string row;
        for (std::size_t c = 0; c < sizeof cells; c += 2) row += static_cast<char>(cells[c]);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += " [" + row + "]";
    }
    return out;
}

pc::FarPtr ParsePtr(const std::string& s) {
    unsigned seg = 0, ofs = 0;
    std::sscanf(s.c_str(), "%x:%x", &seg, &ofs);
    return pc::FarPtr{static_cast<uint16_t>(ofs), static_cast<uint16_t>(seg)};
}

}  // namespace

int main(int argc, char** argv) {
    // Started ahead of its turn, it waits for its go as the menu does.
    pc::AwaitMenuGo(argc, argv);
    std::string dir = OwnDirectory();
    std::vector<std::string> plan = Lines(dir + "STANDIN.TXT");
    std::size_t run = Lines(dir + "STANDIN.LOG").size();

    const char* fd_var = std::getenv("DORVEK_LOWMEM_FD");
    std::string fd_target = "none";
    if (fd_var && *fd_var) {
        char buf[PATH_MAX];
        std::string link = std::string("/proc/self/fd/") + fd_var;
        ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
        if (n > 0) fd_target.assign(buf, static_cast<std::size_t>(n));
    }
    pc::AttachLowMemory();
    pc::InitDos();

    char cwd[PATH_MAX];
    std::ostringstream log;
    log << "ARG " << (argc > 1 ? argv[1] : "") << " FD " << fd_target << " CWD "
        << (getcwd(cwd, sizeof cwd) ? cwd : "?") << " WORD0 " << pc::MemW(0, formats::kHandOffOfs)
        << " MODE " << int(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs)) << " HISTORY "
        << History() << " SCREEN" << ScreenRows() << "\n";
    std::ofstream(dir + "STANDIN.LOG", std::ios::app) << log.str();

    std::string step = run < plan.size() ? plan[run] : "QUIT";
    if (step.rfind("RUN ", 0) == 0) {
        std::string rest = step.substr(4);
        std::size_t bar1 = rest.find('|');
        std::size_t bar2 = rest.find('|', bar1 + 1);
        std::string chdir_to = rest.substr(0, bar1);
        std::string path = rest.substr(bar1 + 1, bar2 - bar1 - 1);
        std::string tail = rest.substr(bar2 + 1);
        if (!chdir_to.empty() && pc::ChDir(chdir_to) != 0) return 70;
        PutString(pc::kProgramDataSeg, 0x0400, path);
        PutString(pc::kProgramDataSeg, 0x0480, tail);
        pc::WriteFarPtr(0, formats::kHandOffOfs, pc::FarPtr{0x0400, pc::kProgramDataSeg});
        pc::WriteFarPtr(0, formats::kHandOffOfs + 4, pc::FarPtr{0x0480, pc::kProgramDataSeg});
    } else if (step.rfind("RAW ", 0) == 0) {
        std::istringstream words(step.substr(4));
        std::string a, b;
        words >> a >> b;
        pc::WriteFarPtr(0, formats::kHandOffOfs, ParsePtr(a));
        pc::WriteFarPtr(0, formats::kHandOffOfs + 4, ParsePtr(b));
    } else if (step.rfind("EXIT ", 0) == 0) {
        return std::atoi(step.c_str() + 5);
    } else if (step == "KILL") {
        raise(SIGKILL);
    } else if (step == "NONE") {
        return 0;
    } else {
        pc::SetMemW(0, formats::kHandOffOfs, 0);
    }
    return 0;
}
