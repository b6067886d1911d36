// Helpers of the tests that run the built loader: a run in a process group
// of its own, waits for files and for processes to end, and a home
// directory with the real menu and entries of a test's choosing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "actions/entries.h"
#include "tests/core/spine_support.h"

namespace loader_test {

using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;
using Clock = std::chrono::steady_clock;

using spine_test::Contains;

inline std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A process that is gone: no such process, or one that has ended and waits
// only to be reaped by whoever adopted it.
inline bool Gone(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

inline bool GoneWithin(pid_t pid, std::chrono::milliseconds limit) {
    auto until = Clock::now() + limit;
    while (!Gone(pid)) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The loader in a process group of its own, as a shell with job control
// starts it, so that a test can signal the whole group the way the terminal
// does on Ctrl-C. Its output goes to files in `dir`.
class GroupRun {
  public:
    GroupRun(const std::vector<std::string>& argv, const std::string& dir,
             const std::vector<std::pair<std::string, std::optional<std::string>>>& env)
        : dir_(dir) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::string out = dir + "/loader.out", err = dir + "/loader.err";
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            int null = open("/dev/null", O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (null < 0 || o < 0 || e < 0) _exit(126);
            dup2(null, 0);
            dup2(o, 1);
            dup2(e, 2);
            close(null);
            close(o);
            close(e);
            for (const auto& [k, v] : env) {
                if (v) {
                    setenv(k.c_str(), v->c_str(), 1);
                } else {
                    unsetenv(k.c_str());
                }
            }
            signal(SIGINT, SIG_DFL);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execv(args[0], args.data());
            _exit(127);
        }
        if (pid_ > 0) setpgid(pid_, pid_);
    }
    ~GroupRun() {
        if (pid_ > 0 && !waited_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    GroupRun(const GroupRun&) = delete;
    GroupRun& operator=(const GroupRun&) = delete;

    pid_t pid() const { return pid_; }
    // The exit code, 1000 + signal for a death by signal, -1 at the timeout
    // (the group is then killed).
    int Wait(std::chrono::milliseconds limit) {
        auto until = Clock::now() + limit;
        int status = 0;
        for (;;) {
            pid_t got = waitpid(pid_, &status, WNOHANG);
            if (got == pid_) break;
            if (Clock::now() > until) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                waited_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    std::string Err() const { return ReadFile(dir_ + "/loader.err"); }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

inline bool WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
    auto until = Clock::now() + limit;
    while (ReadFile(path).empty()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The processes whose parent is `pid`, whichever of its threads started
// them (the loader spawns the menu it holds on a thread of its own).
inline std::vector<pid_t> Children(pid_t pid) {
    std::vector<pid_t> kids;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::istringstream in(ReadFile(task.path() / "children"));
        for (pid_t k; in >> k;) kids.push_back(k);
    }
    return kids;
}

// The DOS path on drive C: (the host's root) of a host file.
inline std::string DriveCPath(const std::string& host) {
    std::string dos = "C:" + host;
    for (char& c : dos) {
        if (c == '/') c = '\\';
    }
    return dos;
}

// A home directory with the shipped menu, its resources and the loader, and
// an entries file whose slots 0, 1, ... run the given DOS paths with the
// given names.
struct MenuEntrySpec {
    std::string name;
    std::string file;
};
inline void MakeMenuHome(const std::string& home, const std::vector<MenuEntrySpec>& specs) {
    for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "dorvek"}) {
        spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, home + "/" + f);
    }
    chmod((home + "/DV0594.EXE").c_str(), 0755);
    chmod((home + "/dorvek").c_str(), 0755);
    std::vector<MenuEntry> entries(kEntrySlots);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        entries[i].MenuName = std::string_view(specs[i].name);
        entries[i].FileName = std::string_view(specs[i].file);
    }
    std::string bytes(reinterpret_cast<const char*>(entries.data()),
                      entries.size() * sizeof(MenuEntry));
    WriteFile(home + "/DORVEK.DAT", bytes);
}

}  // namespace loader_test
