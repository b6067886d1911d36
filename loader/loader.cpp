#include "loader/loader.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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

#include "loader/desktop_program.h"
#include "loader/display.h"
#include "loader/dos_program.h"
#include "loader/home.h"
#include "loader/import.h"
#include "loader/session_script.h"
#include "loader/start_errors.h"
#include "loader/terminal.h"
#include "platform/cp437.h"
#include "platform/display_check.h"
#include "platform/dos.h"
#include "platform/lowmem.h"
#include "platform/programs.h"
#include "platform/runtime.h"
#include "platform/scrollback.h"

namespace loader {

namespace {

constexpr std::size_t kPathLimit = 79;
constexpr std::size_t kTailLimit = 120;
constexpr std::size_t kEntryNameLimit = 20;
constexpr uint16_t kFirstStart = 32768;

volatile sig_atomic_t g_stop_signal = 0;
volatile pid_t g_child = 0;
// Written once a stop signal came: it wakes the wait for a program's output,
// which then needs no timeout to look at the flag.
int g_stop_pipe[2] = {-1, -1};

void OnStopSignal(int sig) {
    const int saved_errno = errno;
    g_stop_signal = sig;
    pid_t child = g_child;
    if (child > 0) kill(child, sig);
    if (g_stop_pipe[1] >= 0) {
        const char byte = 1;
        // A write that fails found the pipe full, which is as readable.
        [[maybe_unused]] const ssize_t written = write(g_stop_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

void InstallSignals() {
    if (pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_stop_pipe[0] = g_stop_pipe[1] = -1;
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
// the shell dies, instead of living on as an orphan. Programs started on
// their own (a desktop's graphical programs) and what they start are left
// out: they outlive the loader.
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
        long parent = 0, group = 0, session = 0;
        if (close &&
            std::sscanf(close + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) == 4 &&
            parent == self && !IsDetachedSession(static_cast<pid_t>(session))) {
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

// The string a far pointer points at: a length byte and its characters, up
// to the end of low memory. `whole` is false when it is longer than `limit`
// or the end of low memory cut it.
std::string ReadString(pc::FarPtr p, std::size_t limit, bool& whole) {
    uint32_t at = pc::Linear(p.seg, p.ofs);
    whole = true;
    if (at >= pc::kLowMemorySize) return {};
    const uint8_t* low = pc::LowMemory();
    std::size_t n = low[at];
    if (at + 1 + n > pc::kLowMemorySize) {
        n = pc::kLowMemorySize - at - 1;
        whole = false;
    }
    if (n > limit) whole = false;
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
// A path that fits several host files of which none can be told to be the
// user's is "file not found", with lines for the DOS screen naming them.
std::string HostFile(const std::string& dos_path, uint16_t& error,
                     std::vector<std::string>* notes = nullptr) {
    std::vector<std::string> look_alikes;
    std::string host = pc::HostPath(dos_path, &look_alikes);
    error = 0;
    if (!look_alikes.empty()) {
        error = 2;
        if (notes) {
            notes->push_back("  " + ToHostText(dos_path) + " fits more than one host file:");
            for (const std::string& a : look_alikes) {
                struct stat st;
                const passwd* pw = lstat(a.c_str(), &st) == 0 ? getpwuid(st.st_uid) : nullptr;
                notes->push_back("    " + a + (pw ? std::string(" (") + pw->pw_name + ")" : ""));
            }
        }
        return {};
    }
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

// Starts the menu and waits for it, serving it the display meanwhile; it
// inherits the last program's history when history_fd is not -1. The
// menu is spawned, not forked: no copy of the loader's address space is made
// (with the window's libraries a fork costs a millisecond, and every page the
// loader writes afterwards faults once). It is the DV0594.EXE in the home
// held open as `home_fd`, opened there without following a link and run by
// its descriptor, so that no rename of a directory after the home's check
// can change what runs; its /proc/self/exe, by which it finds its home, is
// still the file's real path.
Outcome RunMenu(int home_fd, const std::string& program, const std::vector<std::string>& args,
                const std::string& dir, int lowmem_fd, int history_fd, Display& display) {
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
    const int menu_fd = openat(home_fd, kMenuFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (menu_fd < 0) {
        display.MenuStarted();
        out.error = ExecErrorCode(errno == ELOOP ? EACCES : errno, program);
        return out;
    }
    // The kernel opens the descriptor's file before it closes the
    // close-on-exec descriptors, so the menu inherits no extra one.
    const std::string by_fd = "/proc/self/fd/" + std::to_string(menu_fd);
    std::vector<std::string> env =
        EnvironmentWithout({"DORVEK_LOWMEM_FD", "DORVEK_DISPLAY_FD", "DORVEK_SCROLLBACK_FD"});
    env.push_back(std::string("DORVEK_LOWMEM_FD=").append(std::to_string(lowmem_fd)));
    env.push_back(std::string("DORVEK_DISPLAY_FD=").append(channel));
    if (history_fd >= 0) {
        env.push_back(std::string("DORVEK_SCROLLBACK_FD=").append(std::to_string(history_fd)));
    }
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
        // The menu's descriptors are inherited; no other child gets them.
        const int inherited[4] = {lowmem_fd, picture_fd, menu_socket, history_fd};
        for (int fd : inherited) {
            if (fd >= 0) fcntl(fd, F_SETFD, 0);
        }
        failed =
            posix_spawn(&pid, by_fd.c_str(), &spawn.actions, &spawn.attr, argv.data(), envp.data());
        for (int fd : inherited) {
            if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    close(menu_fd);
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
        int reaped_status = 0;
        pid_t got = waitpid(-1, &reaped_status, 0);
        if (got == pid) {
            status = reaped_status;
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

// A command that could not start: why, on the DOS screen, which stays until
// a key is pressed (when anyone can press one) so that the user reads it
// before the menu's error box. The code is the error for the menu's next start.
uint16_t NotStarted(Terminal& terminal, TerminalInput& input, uint16_t code, bool answerable) {
    terminal.PrintLine(StartFailure(code));
    if (answerable) {
        terminal.Print("Press any key to return to Dorvek . . .");
        terminal.WaitKey(input, &g_stop_signal);
        terminal.PrintLine("");
    }
    return code;
}

// Runs the menu's command on the terminal: the command line first, as a DOS
// prompt shows it ("C:\USR>C:\BIN\DF.EXE -h"), and last how it ended or
// why it could not start. The error code for the next start of the menu.
// `answerable`: a key can come (a window or a script).
uint16_t RunCommand(Terminal& terminal, Display& input, const HandOff& h, bool answerable) {
    terminal.Restore();
    terminal.PrintLine("");
    std::string prompt = ToHostText(pc::CurrentDirectory().View());
    prompt.append(1, '>').append(ToHostText(h.path));
    if (!h.tail.empty()) prompt.append(1, ' ').append(ToHostText(h.tail));
    terminal.PrintLine(prompt);
    if (h.refused != 0) {
        terminal.PrintLine(h.refusal);
        terminal.PrintLine(StartFailure(h.refused));
        return h.refused;
    }
    // A DOS program shows in the session's window when it can hold DOSBox's.
    DosBoxWindow dosbox;
    if (input.GuestArea(dosbox.width, dosbox.height)) {
        static int launches = 0;
        dosbox.window_class =
            "dorvek-dosbox-" + std::to_string(getpid()) + "-" + std::to_string(++launches);
    }
    SetDosBoxWindow(dosbox);
    HostCommand cmd = PlanCommand(h.path, h.tail);
    // The title names the program while its screen shows; a program on its
    // own has a window of its own.
    struct Titled {
        Display& display;
        ~Titled() { display.SetTitle("Dorvek"); }
    } titled{input};
    if (!cmd.detached) input.SetTitle(ProgramTitle(h, cmd));
    for (const std::string& note : cmd.notes) terminal.PrintLine(note);
    if (cmd.error != 0) return NotStarted(terminal, input, cmd.error, answerable);
    std::fflush(stdout);
    const std::string dir = cmd.dir.empty() ? CurrentHostDirectory() : cmd.dir;
    if (cmd.detached) {
        // The menu comes back at once; the program goes on by itself.
        uint16_t error = 0;
        if (StartDetached(cmd, error) < 0) return NotStarted(terminal, input, error, answerable);
        terminal.PrintLine("started on its own in " + dir);
        return 0;
    }
    if (!cmd.guest_class.empty()) input.BeginGuest(cmd.guest_class);
    ProgramEnd end =
        terminal.Run(cmd.program, cmd.args, dir, input,
                     StopSignals{&g_child, &g_stop_signal, g_stop_pipe[0]}, cmd.show_output);
    if (!cmd.guest_class.empty()) input.EndGuest();
    RemoveDosBoxSettings();
    if (!cmd.screen_file.empty()) terminal.Print(TakeDosBoxScreen(cmd.screen_file));
    if (!end.started) return NotStarted(terminal, input, end.error, answerable);
    if (!end.stopped) terminal.PrintLine("ended with " + DescribeEnd(end.status));
    return 0;
}

void Usage(FILE* to) {
    std::fputs(
        "Usage: dorvek [--dry-run | --import | --version | --help]\n"
        "Starts the Dorvek menu, runs the program chosen in it and starts the menu\n"
        "again, until the menu is left with Alt-X. Beside a DV0594.EXE that you may\n"
        "write, that directory holds the settings and entries; an installed copy keeps\n"
        "them in $XDG_DATA_HOME/dorvek (~/.local/share/dorvek). See dorvek(1).\n"
        "\n"
        "  --dry-run  run the menu once and print what it chose instead of running it:\n"
        "             RUN <path> and TAIL <tail> lines, or QUIT\n"
        "  --import   fill the empty entries with the applications your desktop shows\n"
        "             (their desktop files in $XDG_DATA_HOME and $XDG_DATA_DIRS), sorted\n"
        "             by name; entries that are there stay as they are\n"
        "  --version  print the version and end\n"
        "  --help     show this text\n"
        "\n"
        "DORVEK_VIDEO=headless runs without a window; DORVEK_SCRIPT=FILE drives the\n"
        "session from FILE, one command a line: key NAME, type TEXT, paste TEXT,\n"
        "down NAME, up NAME, mouse X Y, click X Y, wait MS, shot FILE.png,\n"
        "vram FILE.png, text FILE.txt. The manual (DORVEK.DOC, chapter 11, also shown\n"
        "with F8) explains them and the other variables.\n",
        to);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "dorvek: %s\n", message.c_str());
    return 1;
}

}  // namespace

void MarkHandOff() {
    pc::SetMemW(0, pc::kHandOffOfs, 0xFFFF);
    pc::WriteFarPtr(0, pc::kEntryNameOfs, pc::FarPtr{0, 0});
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
    bool path_whole = true, tail_whole = true;
    h.path = ReadString(pc::ReadFarPtr(0, pc::kHandOffOfs), kPathLimit, path_whole);
    h.tail = ReadString(pc::ReadFarPtr(0, pc::kHandOffOfs + 4), kTailLimit, tail_whole);
    if (!path_whole) {
        h.refused = 3;
        h.refusal = "  the program's path is longer than DOS's 79 characters";
    } else if (!tail_whole) {
        h.refused = 13;
        h.refusal = "  the command tail is longer than DOS's 120 characters";
    }
    const pc::FarPtr name = pc::ReadFarPtr(0, pc::kEntryNameOfs);
    if (name.seg != 0 || name.ofs != 0) {
        // A name is only shown: a long one is cut to the entry's field.
        bool name_whole = true;
        h.name = ReadString(name, kEntryNameLimit, name_whole);
        if (h.name.size() > kEntryNameLimit) h.name.resize(kEntryNameLimit);
    }
    return h;
}

std::string ProgramTitle(const HandOff& h, const HostCommand& cmd) {
    std::string name = ToHostText(h.name);
    if (name.empty()) {
        const std::string& program = cmd.program.empty() ? h.path : cmd.program;
        name = program.substr(program.find_last_of("/\\") + 1);
    }
    return name + " - Dorvek";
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
    array.reserve(strings.size() + 1);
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
    std::string host = HostFile(dos_path, cmd.error, &cmd.notes);
    if (words.size() >= 2 && UpperAscii(words[0]) == "/C" && IsCommandProcessor(dos_path, host)) {
        cmd.error = 0;
        cmd.notes.clear();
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
        std::string target = HostFile(words[1], cmd.error, &cmd.notes);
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
    std::vector<std::string> host_words;
    host_words.reserve(words.size());
    for (const std::string& w : words) host_words.push_back(ToHostText(w));
    if (pc::IsDesktopEntryName(host)) return PlanDesktopEntry(host, host_words);
    // A Linux program starts where a terminal or a desktop starts it.
    cmd.program = host;
    cmd.args = {host};
    cmd.args.insert(cmd.args.end(), host_words.begin(), host_words.end());
    cmd.dir = UserHomeDirectory();
    return cmd;
}

std::string UserHomeDirectory() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    struct stat st;
    return stat(home, &st) == 0 && S_ISDIR(st.st_mode) ? std::string(home) : std::string();
}

int Main(int argc, char** argv, WindowOpener open_window) {
    // A file-size limit makes a write fail (EFBIG), which is reported, instead
    // of ending the loader without a word. The menu inherits this and gets
    // the DOS codes for it; a program that it runs gets the default again.
    signal(SIGXFSZ, SIG_IGN);
    bool dry_run = false, import = false;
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
        if (a == "--import") {
            import = true;
            continue;
        }
        std::fprintf(stderr, "dorvek: unexpected argument '%s'\n", argv[i]);
        Usage(stderr);
        return 2;
    }

    if (import && dry_run) {
        std::fprintf(stderr, "dorvek: --import and --dry-run do not go together\n");
        Usage(stderr);
        return 2;
    }
    if (import) {
        pc::InitDos();
        Home home;
        std::string home_error;
        if (!PrepareHome(LoaderDirectory(), home, home_error)) return Fail(home_error);
        for (const std::string& note : home.notes)
            std::fprintf(stderr, "dorvek: %s\n", note.c_str());
        return ImportApplications(home);
    }
    if (std::string none = pc::NoDisplayMessage(); !none.empty()) return Fail(none);
    int fd = memfd_create("dorvek-lowmem", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, pc::kLowMemorySize) != 0) {
        std::string why = std::strerror(errno);
        struct rlimit limit = {};
        if (errno == EFBIG && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            // A memory file counts against the limit on file sizes too.
            why += "; it needs " + std::to_string(pc::kLowMemorySize / 1024) +
                   " KiB and the file-size limit (ulimit -f) is " +
                   std::to_string(limit.rlim_cur / 1024) + " KiB";
        }
        return Fail("cannot create the low memory: " + why);
    }
    pc::AttachLowMemoryFd(fd);
    pc::InitDos();
    Home home;
    std::string home_error;
    if (!PrepareHome(LoaderDirectory(), home, home_error)) return Fail(home_error);
    for (const std::string& note : home.notes) std::fprintf(stderr, "dorvek: %s\n", note.c_str());
    for (const std::string& skipped : pc::UntrustedSearchPath()) {
        std::fprintf(stderr, "dorvek: %s\n", skipped.c_str());
    }
    std::string menu = home.dir + "/" + kMenuFile;
    if (faccessat(home.dir_fd, kMenuFile, X_OK, AT_EACCESS) != 0) {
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
        // Without a history file the menu starts all the same; View OS
        // Screen then shows only the last screen.
        const int history_fd = terminal.CreateHistoryFile();
        Outcome run = RunMenu(home.dir_fd, menu, {menu, std::to_string(start_word)},
                              MenuDirectory(), fd, history_fd, display);
        if (history_fd >= 0) close(history_fd);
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

        start_word = RunCommand(terminal, display, h, !display.Headless() || script.Active());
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
