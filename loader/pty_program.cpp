#include "loader/pty_program.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "loader/spawn.h"
#include "platform/dos/dos.h"

namespace loader {

namespace {

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

// The session keeper's program, to which it passes the stop signals on.
volatile pid_t g_program = 0;

void PassOn(int sig) {
    pid_t p = g_program;
    if (p > 0) kill(p, sig);
}

// A program stopped for job control (Ctrl-Z, or reading or setting the
// terminal from the background) waits for a shell's fg, and there is no
// shell: it is resumed at once, as fg would, with a line on the terminal
// saying so. A SIGSTOP comes from someone who will send SIGCONT himself.
void ResumeStopped(pid_t pid, int sig) {
    const char* line =
        sig == SIGTSTP   ? "\r\n[Stopped (SIGTSTP): no shell to return to, resumed]\r\n"
        : sig == SIGTTIN ? "\r\n[Stopped (SIGTTIN): no shell to return to, resumed]\r\n"
        : sig == SIGTTOU ? "\r\n[Stopped (SIGTTOU): no shell to return to, resumed]\r\n"
                         : nullptr;
    if (!line) return;
    ssize_t ignored = write(1, line, strlen(line));
    (void)ignored;
    // The whole group, as fg does: what the program runs stopped with it.
    tcsetpgrp(0, pid);
    kill(-pid, SIGCONT);
}

// What the keeper writes to `report`: two ints, a failure (what failed, 0
// to 2 below, and the errno) or kStarted and then, when the program ended,
// kEnded and a waitpid status of the keeper's own end. The loader goes on
// from that record, without waiting for the keeper, a copy of the loader
// with the window's libraries, to take its address space down.
constexpr int kStarted = -1;
constexpr int kEnded = -2;

void Report(int report, int what, int value) {
    const int record[2] = {what, value};
    ssize_t ignored = write(report, record, sizeof record);
    (void)ignored;
}

// The status that the keeper's end gives the loader for the program's: its
// exit status, or death by the same signal (without a core).
int KeeperStatus(int program_status) {
    if (WIFSIGNALED(program_status)) return WTERMSIG(program_status);
    return (WIFEXITED(program_status) ? WEXITSTATUS(program_status) : 127) << 8;
}

[[noreturn]] void ReportFailure(int report, int what, int err) {
    Report(report, what, err);
    _exit(127);
}

// Every descriptor from 3 on but `keep` and `also`, which are 3 or more.
void CloseOthers(int keep, int also) {
    const auto a = static_cast<unsigned>(std::min(keep, also));
    const auto b = static_cast<unsigned>(std::max(keep, also));
    if ((a == 3 || close_range(3, a - 1, 0) == 0) &&
        (b <= a + 1 || close_range(a + 1, b - 1, 0) == 0) && close_range(b + 1, ~0U, 0) == 0) {
        return;
    }
    for (int fd = 3; fd < 65536; ++fd) {
        if (fd != keep && fd != also) close(fd);
    }
}

// The child side after the fork: the session keeper. It leads a session of
// its own with the terminal as the controlling one and starts the program in
// a process group of its own, the terminal's foreground group, so that
// Ctrl-C reaches the program and whatever it runs in the foreground. When
// the program ends, the keeper takes the foreground back before it ends
// itself: a session leader's end hangs up its terminal's foreground group,
// and programs the command left running in the background live on as they
// would after a command in any terminal. The keeper ends as the program did
// (its exit status, or the same signal), and passes SIGTERM and SIGHUP on
// to it.
//
// Only async-signal-safe calls: the loader may have threads (a window's),
// so everything that allocates is made before the fork (the spawn's
// attributes too; glibc's posix_spawn maps its child's stack and allocates
// nothing). A failure goes to `report` as two ints: what failed (0 the
// terminal, 1 the directory, 2 the start) and its errno.
//
// The first half: the session led, the terminal on 0, 1 and 2, nothing of
// the loader's (low memory, the window's connection) open but `report` and
// `command`, both moved to 3 or above. The stop signals stay
// blocked, as the loader blocked them for the fork, until they can be
// passed on; SIGTTOU too, for the foreground changes.
void EnterSession(int master, const char* slave_name, int& report, int& command,
                  const sigset_t& mask) {
    close(master);
    sigset_t quiet = mask;
    sigaddset(&quiet, SIGTERM);
    sigaddset(&quiet, SIGHUP);
    sigaddset(&quiet, SIGTTOU);
    sigprocmask(SIG_SETMASK, &quiet, nullptr);
    report = fcntl(report, F_DUPFD_CLOEXEC, 3);
    command = fcntl(command, F_DUPFD_CLOEXEC, 3);
    int slave = -1;
    if (report < 0 || command < 0 || setsid() < 0 || (slave = open(slave_name, O_RDWR)) < 0 ||
        ioctl(slave, TIOCSCTTY, 0) != 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0 ||
        dup2(slave, 2) < 0) {
        ReportFailure(report, 0, errno);
    }
    CloseOthers(report, command);
}

// The second half: the program started from the keeper's directory and
// kept until it ends.
[[noreturn]] void KeepProgram(int report, const char* program, char* const* argv, char* const* envp,
                              const SpawnSettings& spawn, const sigset_t& mask) {
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program, &spawn.actions, &spawn.attr, argv, envp);
    if (failed != 0) ReportFailure(report, 2, failed);
    // The program has made its group the foreground one before its exec.
    tcsetpgrp(0, pid);
    Report(report, kStarted, 0);
    g_program = pid;
    struct sigaction sa = {};
    sa.sa_handler = &PassOn;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGTTOU, SIG_IGN);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (!WIFSTOPPED(status)) break;
        ResumeStopped(pid, WSTOPSIG(status));
    }
    tcsetpgrp(0, getpgrp());
    Report(report, kEnded, KeeperStatus(status));
    // The loader, told, goes first: it was likely woken on this processor,
    // where this copy of it takes a millisecond to be torn down.
    sched_yield();
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        signal(sig, SIG_DFL);
        sigset_t just;
        sigemptyset(&just);
        sigaddset(&just, sig);
        sigprocmask(SIG_UNBLOCK, &just, nullptr);
        kill(getpid(), sig);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// The command for the keeper, as one message on its socket: its
// length in a uint32_t, then three more (whether the output is shown, the
// number of arguments and of environment strings) and the strings, each
// ending in NUL: the directory, the program, the arguments, the environment.
constexpr uint32_t kMostCommandBytes = 8u << 20;

bool ReadAll(int fd, void* to, size_t bytes) {
    auto* at = static_cast<char*>(to);
    while (bytes > 0) {
        const ssize_t n = read(fd, at, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// Mapped, not allocated: the keeper is a fork of a process with threads.
void* MapBytes(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

struct KeptCommand {
    bool show_output = true;
    const char* dir = "";
    const char* program = "";
    char** argv = nullptr;
    char** envp = nullptr;
};

// False when the loader's end closed without a whole command.
bool ReadCommand(int socket, KeptCommand& c) {
    uint32_t head[4];
    if (!ReadAll(socket, head, sizeof head) || head[0] < sizeof head ||
        head[0] > kMostCommandBytes || head[2] == 0 || head[2] > kMostCommandBytes ||
        head[3] > kMostCommandBytes) {
        return false;
    }
    const size_t bytes = head[0] - sizeof head;
    const size_t strings = 2 + static_cast<size_t>(head[2]) + head[3];
    auto* text = static_cast<char*>(MapBytes(bytes + 1));
    auto** table = static_cast<char**>(MapBytes((strings + 2) * sizeof(char*)));
    if (!text || !table || !ReadAll(socket, text, bytes)) return false;
    // Each string ends in NUL and there are as many as the counts say.
    size_t found = 0;
    for (size_t i = 0, from = 0; i < bytes; ++i) {
        if (text[i] != '\0') continue;
        if (found == strings) return false;
        // The directory and the program first; then the arguments, a null,
        // the environment, a null.
        const size_t slot = found < 2 + head[2] ? found : found + 1;
        table[slot] = text + from;
        ++found;
        from = i + 1;
    }
    if (found != strings || text[bytes - 1] != '\0') return false;
    table[2 + head[2]] = nullptr;
    table[strings + 1] = nullptr;
    c.show_output = head[1] != 0;
    c.dir = table[0];
    c.program = table[1];
    c.argv = table + 2;
    c.envp = table + 3 + head[2];
    return true;
}

// The keeper: the session and its terminal made, it waits for its command
// and then keeps that program. The loader's end closing without a command
// ends it, status 0.
[[noreturn]] void KeepSession(int master, const char* slave_name, int report, int command,
                              const SpawnSettings& shown, const SpawnSettings& quiet,
                              const sigset_t& mask) {
    EnterSession(master, slave_name, report, command, mask);
    KeptCommand c;
    if (!ReadCommand(command, c)) _exit(0);
    close(command);
    // The spawn's actions were made before the directory was known: the
    // keeper goes there itself, which the program then inherits. A
    // directory it cannot start in is told apart from the start.
    if (*c.dir && (access(c.dir, X_OK) != 0 || chdir(c.dir) != 0)) ReportFailure(report, 1, errno);
    KeepProgram(report, c.program, c.argv, c.envp, c.show_output ? shown : quiet, mask);
}

}  // namespace

std::vector<std::string> ProgramEnvironment(const std::string& term) {
    std::vector<std::string> env = EnvironmentWithout(
        {"TERM", "COLORFGBG", "COLUMNS", "LINES", "DORVEK_LOWMEM_FD", "DORVEK_SCROLLBACK_FD"});
    env.push_back("TERM=" + term);
    // The terminal's default colours, light grey (7) on black (0): programs
    // that cannot ask the terminal take the background from here.
    env.push_back("COLORFGBG=7;0");
    return env;
}

PtyProgram::~PtyProgram() {
    EndPrepared();
    CloseAll();
}

void PtyProgram::CloseAll() {
    if (master_ >= 0) close(master_);
    if (pidfd_ >= 0) close(pidfd_);
    if (end_ >= 0) close(end_);
    master_ = pidfd_ = end_ = -1;
}

namespace {

void SetSize(int master, int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &size);
}

// A new pseudo-terminal of rows x columns: its master (close-on-exec, -1
// when none can be made) and the slave's name.
int OpenTerminal(int rows, int columns, char (&slave_name)[128]) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slave_name, sizeof slave_name) != 0) {
        if (master >= 0) close(master);
        return -1;
    }
    SetSize(master, rows, columns);
    return master;
}

// The signals a program starts with at their default actions.
constexpr std::initializer_list<int> kProgramDefaults = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,
                                                         SIGPIPE, SIGTTOU, SIGXFSZ};

}  // namespace

bool PtyProgram::Prepare(int rows, int columns) {
    if (Prepared() || pid_ > 0) return Prepared();
    return MakeKeeper(rows, columns) == 0;
}

uint16_t PtyProgram::MakeKeeper(int rows, int columns) {
    constexpr uint16_t kNoDescriptors = 4, kNoProcesses = 8;
    char slave_name[128];
    const int master = OpenTerminal(rows, columns, slave_name);
    if (master < 0) return kNoDescriptors;
    int report[2], command[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(master);
        return kNoDescriptors;
    }
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, command) != 0) {
        close(report[0]);
        close(report[1]);
        close(master);
        return kNoDescriptors;
    }
    StopSignalsHeld held;
    const sigset_t& before = held.before();
    // The spawn's settings for output shown and not; the directory comes
    // with the command.
    SpawnSettings shown("", before, kProgramDefaults), quiet("", before, kProgramDefaults);
    shown.ForegroundGroup();
    quiet.ForegroundGroup();
    quiet.OutputToNull();
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        close(command[0]);
        KeepSession(master, slave_name, report[1], command[1], shown, quiet, before);
    }
    held.Release();
    close(report[1]);
    close(command[1]);
    if (pid < 0) {
        close(report[0]);
        close(command[0]);
        close(master);
        return kNoProcesses;
    }
    pid_ = pid;
    master_ = master;
    ahead_report_ = report[0];
    command_ = command[0];
    return 0;
}

void PtyProgram::EndPrepared() {
    if (!Prepared()) return;
    // Its end of the command closes: it ends, and is waited for here.
    close(command_);
    close(ahead_report_);
    command_ = ahead_report_ = -1;
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    CloseAll();
}

bool PtyProgram::SendCommand(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir, const std::vector<std::string>& env,
                             bool show_output) {
    std::string message(4 * sizeof(uint32_t), '\0');
    const uint32_t counts[3] = {show_output ? 1u : 0u, static_cast<uint32_t>(args.size()),
                                static_cast<uint32_t>(env.size())};
    std::memcpy(message.data() + sizeof(uint32_t), counts, sizeof counts);
    for (const std::string* text : {&dir, &program})
        message.append(text->c_str(), text->size() + 1);
    for (const std::vector<std::string>* list : {&args, &env}) {
        for (const std::string& text : *list) message.append(text.c_str(), text.size() + 1);
    }
    // A string with a NUL of its own would end early on the keeper's side.
    const std::size_t strings = 2 + args.size() + env.size();
    if (args.empty() || message.size() > kMostCommandBytes ||
        static_cast<std::size_t>(std::count(message.begin() + 16, message.end(), '\0')) !=
            strings) {
        return false;
    }
    const auto bytes = static_cast<uint32_t>(message.size());
    std::memcpy(message.data(), &bytes, sizeof bytes);
    for (std::size_t at = 0; at < message.size();) {
        const ssize_t n = send(command_, message.data() + at, message.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

bool PtyProgram::Start(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, int rows, int columns, const std::string& term,
                       volatile pid_t* child_slot, bool show_output, uint16_t& error) {
    hung_up_ = false;
    ended_ = false;
    status_ = 0;
    error = 0;
    const std::vector<std::string> env = ProgramEnvironment(term);
    // The keeper made ahead, or else one made now.
    if (!Prepared()) {
        CloseAll();
        pid_ = -1;
        if (const uint16_t failed = MakeKeeper(rows, columns)) {
            error = failed;
            return false;
        }
    }
    if (!SendCommand(program, args, dir, env, show_output)) {
        // More than any exec takes, or a string that would end early.
        EndPrepared();
        error = ExecErrorCode(E2BIG, program);
        return false;
    }
    // The keeper takes it from here.
    const int master = std::exchange(master_, -1);
    const int report = std::exchange(ahead_report_, -1);
    close(command_);
    command_ = -1;
    const pid_t pid = pid_;
    if (child_slot) *child_slot = pid;
    SetSize(master, rows, columns);
    int failure[2] = {0, 0};
    ssize_t got;
    do {
        got = read(report, failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    pid_ = pid;
    if (got == static_cast<ssize_t>(sizeof failure) && failure[0] == kStarted) {
        fcntl(report, F_SETFL, fcntl(report, F_GETFL) | O_NONBLOCK);
        end_ = report;
    } else {
        close(report);
    }
    if (got == static_cast<ssize_t>(sizeof failure) && failure[0] != kStarted) {
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        if (child_slot) *child_slot = 0;
        close(master);
        ended_ = true;
        error = failure[0] == 1   ? 3
                : failure[0] == 2 ? ExecErrorCode(failure[1], program)
                                  : pc::ErrnoToDos(failure[1]);
        return false;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    // A keeper that ends without its record (killed) is seen by its pidfd.
    if (end_ < 0) pidfd_ = OpenPidFd(pid);
    return true;
}

void PtyProgram::Read(std::string& out, std::size_t limit) {
    char buf[4096];
    while (master_ >= 0 && !hung_up_ && limit > 0) {
        ssize_t n = read(master_, buf, sizeof buf < limit ? sizeof buf : limit);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            limit -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // EIO (or end of file): no process has the terminal open any more.
        // The descriptor would poll as hung up for ever, so it is no longer
        // watched; it stays open, since closing the master hangs up the
        // session and sends the program SIGHUP.
        hung_up_ = true;
    }
}

void PtyProgram::Write(std::string& bytes) {
    while (master_ >= 0 && !hung_up_ && !bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // full for now (EAGAIN), or closed: tried again later
    }
    // Nobody reads a terminal that every process has closed.
    if (master_ < 0 || hung_up_) bytes.clear();
}

bool PtyProgram::Reap() {
    if (end_ >= 0) {
        int record[2] = {0, 0};
        ssize_t got;
        do {
            got = read(end_, record, sizeof record);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof record) && record[0] == kEnded) {
            ended_ = true;
            status_ = record[1];
        }
        if (got >= 0) {
            // The record, or the keeper's end without one: its own status
            // then comes with the wait below.
            close(end_);
            end_ = -1;
            if (!ended_) {
                int st = 0;
                while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
                }
                ended_ = true;
                status_ = st;
            }
        }
    }
    for (;;) {
        int st = 0;
        pid_t got = waitpid(-1, &st, WNOHANG);
        if (got <= 0) break;
        if (got == pid_ && !ended_) {
            ended_ = true;
            status_ = st;
        }
    }
    if (ended_ && pidfd_ >= 0) {
        close(pidfd_);
        pidfd_ = -1;
    }
    return ended_;
}

}  // namespace loader
