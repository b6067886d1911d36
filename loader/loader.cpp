#include "loader/loader.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "loader/display.h"
#include "loader/dos_program.h"
#include "loader/home.h"
#include "loader/session_script.h"
#include "loader/start_errors.h"
#include "loader/terminal.h"
#include "platform/cp437.h"
#include "platform/display_check.h"
#include "platform/dos.h"
#include "platform/lowmem.h"
#include "platform/runtime.h"

namespace loader {

namespace {

constexpr std::size_t kPathLimit = 79;
constexpr std::size_t kTailLimit = 120;
constexpr uint16_t kFirstStart = 32768;

volatile sig_atomic_t g_stop_signal = 0;
volatile pid_t g_child = 0;

void OnStopSignal(int sig) {
    g_stop_signal = sig;
    pid_t child = g_child;
    if (child > 0) kill(child, sig);
}

void InstallSignals() {
    struct sigaction sa = {};
    sa.sa_handler = &OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Ctrl-C and Ctrl-\ in the terminal belong to the program that runs there.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
}

// The loader is the subreaper of everything its commands start, so a program
// that a batch file's shell runs as its own child comes to the loader when
// the shell dies, instead of living on as an orphan.
std::vector<pid_t> OwnChildren() {
    std::vector<pid_t> kids;
    DIR* proc = opendir("/proc");
    if (!proc) return kids;
    const pid_t self = getpid();
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* f = std::fopen(path, "r");
        if (!f) continue;
        char buf[512];
        std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = '\0';
        // The name in parentheses may hold blanks and parentheses itself.
        const char* close = std::strrchr(buf, ')');
        char state = 0;
        long parent = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self) {
            kids.push_back(static_cast<pid_t>(pid));
        }
    }
    closedir(proc);
    return kids;
}

void ReapEnded() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// On a stop signal: whatever the command left running gets the same signal,
// and SIGKILL if it is still there a second later.
void EndLeftovers(int sig) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool signalled = false;
    for (;;) {
        ReapEnded();
        std::vector<pid_t> kids = OwnChildren();
        if (kids.empty()) return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        double waited = static_cast<double>(now.tv_sec - start.tv_sec) +
                        static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
        if (waited > 3.0) return;
        if (waited > 1.0) {
            for (pid_t k : kids) kill(k, SIGKILL);
        } else if (!signalled) {
            for (pid_t k : kids) kill(k, sig);
            signalled = true;
        }
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// The string a far pointer points at: a length byte and its characters, cut
// at `limit` and at the end of low memory.
std::string ReadString(pc::FarPtr p, std::size_t limit) {
    uint32_t at = pc::Linear(p.seg, p.ofs);
    if (at >= pc::kLowMemorySize) return {};
    const uint8_t* low = pc::LowMemory();
    std::size_t n = low[at];
    if (n > limit) n = limit;
    if (at + 1 + n > pc::kLowMemorySize) n = pc::kLowMemorySize - at - 1;
    return std::string(reinterpret_cast<const char*>(low + at + 1), n);
}

std::string ToHostText(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += pc::Cp437ToUtf8(b);
        }
    }
    return out;
}

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return r;
}

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string HostShell() {
    const char* shell = std::getenv("SHELL");
    return shell && *shell ? shell : "/bin/sh";
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool IsCommandProcessor(const std::string& dos_path, const std::string& host_path) {
    std::string upper = UpperAscii(dos_path);
    if (upper == UpperAscii(pc::GetEnv("COMSPEC").View())) return true;
    if (EndsWith(upper, "\\COMMAND.COM") || upper == "COMMAND.COM") return true;
    return !host_path.empty() && SameFile(host_path, HostShell());
}

// The host file of a DOS path, or the DOS code that says why there is none.
std::string HostFile(const std::string& dos_path, uint16_t& error) {
    std::string host = pc::HostPath(dos_path);
    error = 0;
    if (host.empty()) {
        error = 3;
        return host;
    }
    struct stat st;
    if (stat(host.c_str(), &st) != 0) error = pc::MissingPathCode(host);
    return host;
}

std::string LoaderDirectory() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string self(buf, static_cast<std::size_t>(n));
    return self.substr(0, self.find_last_of('/'));
}

std::string CurrentHostDirectory() {
    return pc::HostPath(pc::CurrentDirectory().View());
}

// The menu starts in the DOS current directory when the host still has it,
// else where the loader is.
std::string MenuDirectory() {
    std::string dir = CurrentHostDirectory();
    struct stat st;
    return !dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

struct Outcome {
    bool started = false;
    uint16_t error = 0;  // DOS code when it did not start
    int status = 0;      // waitpid status when it started
};

// Starts the menu and waits for it, serving it the display meanwhile. The
// menu is spawned, not forked: no copy of the loader's address space is made
// (with the window's libraries a fork costs a millisecond, and every page the
// loader writes afterwards faults once).
Outcome RunMenu(const std::string& program, const std::vector<std::string>& args,
                const std::string& dir, int lowmem_fd, Display& display) {
    Outcome out;
    std::string channel;
    int picture_fd = -1, menu_socket = -1;
    if (!display.PrepareMenu(channel, picture_fd, menu_socket)) {
        out.error = 4;  // too many open files
        return out;
    }
    // A directory that cannot be entered is DOS's path not found.
    struct stat st;
    if (!dir.empty() &&
        (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), X_OK) != 0)) {
        display.MenuStarted();
        out.error = 3;
        return out;
    }
    std::vector<std::string> env = EnvironmentWithout({"DORVEK_LOWMEM_FD", "DORVEK_DISPLAY_FD"});
    env.push_back(std::string("DORVEK_LOWMEM_FD=").append(std::to_string(lowmem_fd)));
    env.push_back(std::string("DORVEK_DISPLAY_FD=").append(channel));
    const std::vector<char*> argv = ExecArray(args), envp = ExecArray(env);

    // The stop signals wait until the child's number is known, so that none
    // is lost between the start and the moment it can be forwarded; the menu
    // starts with the mask from before and the default actions. It ends with
    // the loader by its channel (and asks for SIGTERM at the loader's end).
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, &before);
    pid_t pid = -1;
    int failed = 0;
    {
        const SpawnSettings spawn(dir.c_str(), before, {SIGINT, SIGQUIT, SIGTERM, SIGHUP});
        // The menu's three descriptors are inherited; no other child gets them.
        const int inherited[3] = {lowmem_fd, picture_fd, menu_socket};
        for (int fd : inherited) fcntl(fd, F_SETFD, 0);
        failed = posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attr, argv.data(),
                             envp.data());
        for (int fd : inherited) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (failed == 0) g_child = pid;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    display.MenuStarted();
    if (failed != 0) {
        out.error = failed == ENOMEM || failed == EAGAIN ? 8 : ExecErrorCode(failed, program);
        return out;
    }
    display.ServeMenu();

    int status = 0;
    // Programs that an earlier command left running end meanwhile too; as
    // their subreaper the loader reaps them here, so none stays a zombie.
    for (;;) {
        int st = 0;
        pid_t got = waitpid(-1, &st, 0);
        if (got == pid) {
            status = st;
            break;
        }
        if (got < 0 && errno != EINTR) break;
    }
    g_child = 0;
    out.started = true;
    out.status = status;
    return out;
}

std::string DescribeEnd(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        return "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
    }
    return "status " + std::to_string(status);
}

// What DOS says for the codes a start can fail with.
std::string StartFailure(uint16_t code) {
    static constexpr struct {
        uint16_t code;
        const char* text;
    } kTexts[] = {
        {2, "file not found"}, {3, "path not found"},      {4, "too many open files"},
        {5, "access denied"},  {8, "insufficient memory"}, {11, "invalid format"},
        {13, "invalid data"},
    };
    std::string line = "not started, DOS error " + std::to_string(code);
    for (const auto& t : kTexts) {
        if (t.code == code) line += std::string(" (") + t.text + ")";
    }
    return line;
}

// Runs the menu's command on the terminal: the command line first, as a DOS
// prompt shows it ("C:\USR>C:\BIN\DF.EXE -h"), and last how it ended or
// why it could not start. The error code for the next start of the menu.
uint16_t RunCommand(Terminal& terminal, Display& display, const HandOff& h) {
    terminal.Restore();
    terminal.PrintLine("");
    std::string prompt = ToHostText(pc::CurrentDirectory().View());
    prompt.append(1, '>').append(ToHostText(h.path));
    if (!h.tail.empty()) prompt.append(1, ' ').append(ToHostText(h.tail));
    terminal.PrintLine(prompt);
    // A DOS program shows in the session's window when it can hold DOSBox's.
    DosBoxWindow dosbox;
    if (display.GuestArea(dosbox.width, dosbox.height)) {
        static int launches = 0;
        dosbox.window_class =
            "dorvek-dosbox-" + std::to_string(getpid()) + "-" + std::to_string(++launches);
    }
    SetDosBoxWindow(dosbox);
    HostCommand cmd = PlanCommand(h.path, h.tail);
    for (const std::string& note : cmd.notes) terminal.PrintLine(note);
    if (cmd.error != 0) {
        terminal.PrintLine(StartFailure(cmd.error));
        return cmd.error;
    }
    std::fflush(stdout);
    if (!cmd.guest_class.empty()) display.BeginGuest(cmd.guest_class);
    ProgramEnd end = terminal.Run(cmd.program, cmd.args, CurrentHostDirectory(), display,
                                  StopSignals{&g_child, &g_stop_signal}, cmd.show_output);
    if (!cmd.guest_class.empty()) display.EndGuest();
    if (!cmd.screen_file.empty()) terminal.Print(TakeDosBoxScreen(cmd.screen_file));
    if (!end.started) {
        terminal.PrintLine(StartFailure(end.error));
        return end.error;
    }
    if (!end.stopped) terminal.PrintLine("ended with " + DescribeEnd(end.status));
    return 0;
}

void Usage(FILE* to) {
    std::fputs(
        "Usage: dorvek [--dry-run | --version | --help]\n"
        "Starts the Dorvek menu, runs the program chosen in it and starts the menu\n"
        "again, until the menu is left with Alt-X. Beside a DV0594.EXE that you may\n"
        "write, that directory holds the settings and entries; an installed copy keeps\n"
        "them in $XDG_DATA_HOME/dorvek (~/.local/share/dorvek). See dorvek(1).\n"
        "\n"
        "  --dry-run  run the menu once and print what it chose instead of running it:\n"
        "             RUN <path> and TAIL <tail> lines, or QUIT\n"
        "  --version  print the version and end\n"
        "  --help     show this text\n",
        to);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "dorvek: %s\n", message.c_str());
    return 1;
}

}  // namespace

void MarkHandOff() {
    pc::SetMemW(0, pc::kHandOffOfs, 0xFFFF);
}

HandOff ReadHandOff() {
    HandOff h;
    uint16_t first = pc::MemW(0, pc::kHandOffOfs);
    if (first == 0xFFFF) return h;
    if (first == 0) {
        h.kind = HandOff::Kind::Quit;
        return h;
    }
    h.kind = HandOff::Kind::Run;
    h.path = ReadString(pc::ReadFarPtr(0, pc::kHandOffOfs), kPathLimit);
    h.tail = ReadString(pc::ReadFarPtr(0, pc::kHandOffOfs + 4), kTailLimit);
    return h;
}

std::vector<std::string> SplitTail(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && tail[i] == ' ') ++i;
        if (i >= tail.size()) break;
        std::string word;
        bool quoted = false;
        for (; i < tail.size(); ++i) {
            char c = tail[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ' ' && !quoted) {
                break;
            } else {
                word += c;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> EnvironmentWithout(std::initializer_list<std::string_view> names) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (std::find(names.begin(), names.end(), name) == names.end()) env.emplace_back(entry);
    }
    return env;
}

std::vector<char*> ExecArray(const std::vector<std::string>& strings) {
    std::vector<char*> array;
    for (const std::string& s : strings) array.push_back(const_cast<char*>(s.c_str()));
    array.push_back(nullptr);
    return array;
}

SpawnSettings::SpawnSettings(const char* dir, const sigset_t& mask,
                             std::initializer_list<int> defaults) {
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t set;
    sigemptyset(&set);
    for (int sig : defaults) sigaddset(&set, sig);
    posix_spawnattr_setsigdefault(&attr, &set);
    posix_spawn_file_actions_init(&actions);
    if (*dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
}

SpawnSettings::~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
}

void SpawnSettings::ForegroundGroup() {
    short flags = 0;
    posix_spawnattr_getflags(&attr, &flags);
    posix_spawnattr_setflags(&attr, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    posix_spawnattr_setpgroup(&attr, 0);
    // The group is made before the file actions run.
    posix_spawn_file_actions_addtcsetpgrp_np(&actions, 0);
}

void SpawnSettings::OutputToNull() {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
}

uint16_t ExecErrorCode(int err, const std::string& program) {
    // A program that is not there is "file not found" or "path not found" by
    // which part of its path is missing, and a start refused for want of
    // processes is "not enough memory"; everything else reads as the DOS
    // layer's one table has it.
    if (err == ENOENT) return pc::MissingPathCode(program);
    if (err == EAGAIN) return 8;
    return pc::ErrnoToDos(err);
}

HostCommand PlanCommand(const std::string& dos_path, const std::string& tail) {
    HostCommand cmd;
    // The host ends every argument at its first NUL: a tail with one would
    // start the command with other words than the menu asked for.
    if (tail.find('\0') != std::string::npos) {
        cmd.error = 13;  // invalid data
        return cmd;
    }
    std::vector<std::string> words = SplitTail(tail);
    std::string host = HostFile(dos_path, cmd.error);
    if (words.size() >= 2 && UpperAscii(words[0]) == "/C" && IsCommandProcessor(dos_path, host)) {
        cmd.error = 0;
        // The menu writes the batch file's full path unquoted, and a host
        // directory may have blanks in its name: when the first word names no
        // file, take the shortest run of words after /C that does.
        uint16_t first_error = 0;
        HostFile(words[1], first_error);
        for (std::size_t last = 2; first_error != 0 && last < words.size(); ++last) {
            std::string joined = words[1];
            for (std::size_t i = 2; i <= last; ++i) joined += " " + words[i];
            uint16_t joined_error = 0;
            HostFile(joined, joined_error);
            if (joined_error == 0) {
                words[1] = joined;
                words.erase(words.begin() + 2,
                            words.begin() + static_cast<std::ptrdiff_t>(last) + 1);
                break;
            }
        }
        std::string target = HostFile(words[1], cmd.error);
        if (cmd.error != 0) return cmd;
        if (EndsWith(UpperAscii(words[1]), ".BAT")) {
            cmd.program = HostShell();
            cmd.args = {cmd.program, target};
        } else {
            cmd.program = target;
            cmd.args = {target};
        }
        for (std::size_t i = 2; i < words.size(); ++i) cmd.args.push_back(ToHostText(words[i]));
        return cmd;
    }
    if (cmd.error != 0) return cmd;
    if (IsDosProgram(host)) return PlanDosBox(dos_path, tail);
    cmd.program = host;
    cmd.args = {host};
    for (const std::string& w : words) cmd.args.push_back(ToHostText(w));
    return cmd;
}

int Main(int argc, char** argv, WindowOpener open_window) {
    bool dry_run = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("dorvek %s\n", DORVEK_VERSION);
            return 0;
        }
        if (a == "--dry-run") {
            dry_run = true;
            continue;
        }
        std::fprintf(stderr, "dorvek: unexpected argument '%s'\n", argv[i]);
        Usage(stderr);
        return 2;
    }

    if (std::string none = pc::NoDisplayMessage(); !none.empty()) return Fail(none);
    int fd = memfd_create("dorvek-lowmem", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, pc::kLowMemorySize) != 0) {
        return Fail(std::string("cannot create the low memory: ") + std::strerror(errno));
    }
    pc::AttachLowMemoryFd(fd);
    pc::InitDos();
    Home home;
    std::string home_error;
    if (!PrepareHome(LoaderDirectory(), home, home_error)) return Fail(home_error);
    for (const std::string& note : home.notes) std::fprintf(stderr, "dorvek: %s\n", note.c_str());
    std::string menu = home.dir + "/" + kMenuFile;
    if (access(menu.c_str(), X_OK) != 0) {
        return Fail("cannot start the menu " + menu + ": " + std::strerror(errno));
    }
    // The menu's DOS names of its own directory lead back to it here too, so
    // the paths it hands over name the files it saw, not look-alikes.
    pc::DosPathOfHost(menu);
    SessionScript script;
    if (!script.Init()) return 2;
    InstallSignals();
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    Display display(script, &g_child, &g_stop_signal, open_window);
    if (!display.Ready()) {
        return Fail(std::string("cannot create the display channel: ") + std::strerror(errno));
    }
    Terminal terminal;
    terminal.Restore();
    terminal.PrintLine("Dorvek loader");
    terminal.PrintLine("Menu: " + menu);

    uint16_t start_word = kFirstStart;
    for (;;) {
        if (g_stop_signal) return 128 + g_stop_signal;
        MarkHandOff();
        Outcome run =
            RunMenu(menu, {menu, std::to_string(start_word)}, MenuDirectory(), fd, display);
        if (g_stop_signal) {
            EndLeftovers(g_stop_signal);
            std::fprintf(stderr, "dorvek: stopped by signal %d\n", static_cast<int>(g_stop_signal));
            return 128 + g_stop_signal;
        }
        if (!run.started) {
            return Fail("cannot start the menu " + menu + " (DOS error " +
                        std::to_string(run.error) + ")");
        }
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3) return 3;  // script ended
        if (WIFSIGNALED(run.status)) {
            return Fail("the menu was ended by " + DescribeEnd(run.status) +
                        "; it left no command");
        }
        HandOff h = ReadHandOff();
        if (WEXITSTATUS(run.status) != 0 || h.kind == HandOff::Kind::Unmarked) {
            std::string why = h.kind == HandOff::Kind::Unmarked && WEXITSTATUS(run.status) == 0
                                  ? SilentEndReason(home.dir)
                                  : std::string();
            return Fail("the menu ended with " + DescribeEnd(run.status) +
                        (h.kind == HandOff::Kind::Unmarked ? " without leaving a command"
                                                           : "; its command is not run") +
                        (why.empty() ? "" : ": " + why));
        }
        if (h.kind == HandOff::Kind::Quit) {
            if (dry_run) std::printf("QUIT\n");
            return 0;
        }
        if (dry_run) {
            std::printf("RUN %s\nTAIL %s\n", ToHostText(h.path).c_str(),
                        ToHostText(h.tail).c_str());
            return 0;
        }

        start_word = RunCommand(terminal, display, h);
        if (script.Ended() && display.Headless()) {
            // The script was used up while the program waited for it.
            EndLeftovers(SIGHUP);
            std::fprintf(stderr, "script ended\n");
            return 3;
        }
        if (g_stop_signal) {
            EndLeftovers(g_stop_signal);
            std::fprintf(stderr, "dorvek: stopped by signal %d\n", static_cast<int>(g_stop_signal));
            return 128 + g_stop_signal;
        }
        ReapEnded();
    }
}

}  // namespace loader
