// Timings of the built programs, run as a user runs them (headless, driven by
// a script), each the median of several runs:
//
//   startup   process start to the first shown frame: the menu started with 0
//             and an empty script ends (status 3) the moment it first waits
//             for input, which is when its main screen is shown
//   launch    key to the menu shown again, through the loader, for an entry
//             whose batch file ends at once; (T(n launches) - T(0)) / n
//   launch-window  the same in a window on $DISPLAY (launcher_bench.sh runs it
//             under Xvfb)
//   home DIR  only fills DIR with the home directory the timings use, for the
//             window timings of launcher_bench.sh
//   idle      CPU of a menu idling for 10 s (utime + stime from /proc)
//
// Usage: dorvek_timing [startup|launch|idle|all]... [--runs N]
// Prints one line per figure with its goal; the exit status is 0 when every
// goal was met, 1 otherwise, 2 when a run failed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/entry_record.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kDist = DORVEK_DIST_DIR;

struct Failure {
    std::string what;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw Failure{"cannot write " + p.string()};
}

// A home directory of its own: the menu, its resources, the loader, one
// entry (slot 1, "Quick") that runs QUICK.BAT, which does nothing.
class Home {
  public:
    Home() {
        std::string tmpl = (fs::temp_directory_path() / "dorvek-timing-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw Failure{"cannot make a temporary directory"};
        dir_ = buf.data();
        Fill();
    }
    // A home in `dir` (made when missing) that stays when the
    // timing ends, for the timings that drive a window (launcher_bench.sh).
    explicit Home(const fs::path& dir) : dir_(dir), keep_(true) { Fill(); }
    ~Home() {
        if (keep_) return;
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }

  private:
    void Fill() {
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "dorvek"}) {
            fs::copy_file(fs::path(kDist) / f, dir_ / f);
        }
        QuietSettings();
        WriteAll(dir_ / "QUICK.BAT", ":\n");
        WriteEntries();
    }

    // Intro and Verify off in this copy, so that a key runs the entry at once
    // and every start goes straight to the main screen.
    void QuietSettings() {
        std::string exe = ReadAll(dir_ / "DV0594.EXE");
        std::size_t at = exe.find("TIRVOX");
        if (at == std::string::npos || at + 9 > exe.size()) {
            throw Failure{"no settings marker in DV0594.EXE"};
        }
        exe[at + 6] = 0;  // Intro
        exe[at + 8] = 0;  // Verify
        WriteAll(dir_ / "DV0594.EXE", exe);
        fs::permissions(dir_ / "DV0594.EXE", fs::perms::owner_all, fs::perm_options::add);
        fs::permissions(dir_ / "dorvek", fs::perms::owner_all, fs::perm_options::add);
    }
    // 85 records of 123 bytes: name (1 + 20), file name (1 + 70), parameter (1 + 30).
    void WriteEntries() {
        std::string dat(formats::kEntriesFileSize, '\0');
        auto put = [&](std::size_t at, const std::string& s) {
            dat[at] = static_cast<char>(s.size());
            dat.replace(at + 1, s.size(), s);
        };
        std::string bat = "C:" + (dir_ / "QUICK.BAT").string();
        std::replace(bat.begin(), bat.end(), '/', '\\');
        if (bat.size() > 70) throw Failure{"temporary directory path too long: " + bat};
        put(0, "Quick");
        put(21, bat);
        WriteAll(dir_ / "DORVEK.DAT", dat);
    }
    fs::path dir_;
    bool keep_ = false;
};

// Window timings (launch-window) leave DORVEK_VIDEO alone and use DISPLAY.
bool g_window = false;

// A child with the headless environment and the script, output to /dev/null.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& script) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            close(null);
        }
        if (g_window) {
            unsetenv("DORVEK_VIDEO");
        } else {
            setenv("DORVEK_VIDEO", "headless", 1);
        }
        setenv("DORVEK_SCRIPT", script.c_str(), 1);
        setenv("SHELL", "/bin/sh", 1);
        unsetenv("DORVEK_LOWMEM_FD");
        unsetenv("DORVEK_DRIVE_C");
        unsetenv("COMSPEC");
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) throw Failure{"fork failed"};
    return pid;
}

int WaitExit(pid_t pid, std::chrono::seconds limit) {
    auto until = Clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            throw Failure{"a run did not end in time"};
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

bool Report(const char* name, double value, const char* unit, double goal, int runs) {
    bool met = value < goal;
    std::printf("%-10s %9.2f %-3s (goal under %g %s, median of %d)  %s\n", name, value, unit, goal,
                unit, runs, met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

double TimedRun(const Home& home, const std::vector<std::string>& argv, const std::string& script,
                int want_status) {
    fs::path file = home.dir() / "script.txt";
    WriteAll(file, script);
    auto t0 = Clock::now();
    pid_t pid = Spawn(argv, home.dir(), file);
    int status = WaitExit(pid, std::chrono::seconds(60));
    double ms = Ms(Clock::now() - t0);
    if (status != want_status) {
        throw Failure{argv[0] + " ended with status " + std::to_string(status) + ", not " +
                      std::to_string(want_status)};
    }
    return ms;
}

bool Startup(int runs) {
    Home home;
    std::string menu = (home.dir() / "DV0594.EXE").string();
    TimedRun(home, {menu, "0"}, "# nothing\n", 3);  // the page cache warm
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(TimedRun(home, {menu, "0"}, "# nothing\n", 3));
    return Report("startup", Median(t), "ms", 50, runs);
}

bool Launch(int runs, bool window) {
    g_window = window;
    constexpr int kLaunches = 20;
    Home home;
    std::string loader = (home.dir() / "dorvek").string();
    std::string many;
    for (int i = 0; i < kLaunches; ++i) many += "key a\n";
    many += "key alt+x\n";
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        double none = TimedRun(home, {loader}, "key alt+x\n", 0);
        double all = TimedRun(home, {loader}, many, 0);
        t.push_back((all - none) / kLaunches);
    }
    g_window = false;
    return Report(window ? "launch-win" : "launch", Median(t), "ms", window ? 80 : 65, runs);
}

// utime + stime of a process in clock ticks.
long CpuTicks(pid_t pid) {
    std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields 3 to 13, then utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) in >> field;
    in >> utime >> stime;
    return in ? utime + stime : -1;
}

bool Idle(int runs) {
    // The runs go side by side: each measures only its own CPU time.
    std::vector<std::unique_ptr<Home>> homes;
    std::vector<pid_t> pids;
    for (int i = 0; i < runs; ++i) {
        homes.push_back(std::make_unique<Home>());
        fs::path file = homes.back()->dir() / "script.txt";
        WriteAll(file, "wait 13000\n");
        pids.push_back(
            Spawn({(homes.back()->dir() / "DV0594.EXE").string(), "0"}, homes.back()->dir(), file));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<long> before;
    for (pid_t p : pids) before.push_back(CpuTicks(p));
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::vector<double> share;
    double wall = Ms(Clock::now() - t0) / 1000;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        long after = CpuTicks(pids[i]);
        if (before[i] < 0 || after < 0) throw Failure{"the idle menu ended early"};
        share.push_back(100.0 * static_cast<double>(after - before[i]) /
                        static_cast<double>(sysconf(_SC_CLK_TCK)) / wall);
    }
    for (pid_t p : pids) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    return Report("idle", Median(share), "%", 2, runs);
}

}  // namespace

// Runs `work`; a failure is said on standard error and gives false.
template <typename Work>
bool Reported(Work work) {
    try {
        return work();
    } catch (const Failure& f) {
        std::fprintf(stderr, "dorvek_timing: %s\n", f.what.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dorvek_timing: %s\n", e.what());
    }
    return false;
}

int main(int argc, char** argv) {
    std::vector<std::string> which;
    std::optional<int> runs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (*runs < 1) runs = 1;
        } else if (a == "startup" || a == "launch" || a == "idle" || a == "launch-window") {
            which.push_back(a);
        } else if (a == "home" && i + 1 < argc) {
            const fs::path dir(argv[++i]);
            return Reported([&] {
                fs::create_directories(dir);
                Home keep{dir};
                return true;
            })
                       ? 0
                       : 2;
        } else if (a == "all") {
            which.insert(which.end(), {"startup", "launch", "idle"});
        } else {
            std::fprintf(stderr,
                         "usage: dorvek_timing [startup|launch|launch-window|idle|all]... "
                         "[--runs N] | home DIR\n");
            return 2;
        }
    }
    if (which.empty()) which = {"startup", "launch", "idle"};
    bool all_met = true;
    const bool ran = Reported([&] {
        for (const std::string& w : which) {
            if (w == "startup") all_met &= Startup(runs.value_or(11));
            if (w == "launch") all_met &= Launch(runs.value_or(5), false);
            if (w == "launch-window") all_met &= Launch(runs.value_or(5), true);
            if (w == "idle") all_met &= Idle(runs.value_or(3));
        }
        return true;
    });
    if (!ran) return 2;
    return all_met ? 0 : 1;
}
