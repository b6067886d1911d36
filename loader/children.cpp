#include "loader/children.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "loader/desktop_program.h"

namespace loader {

volatile sig_atomic_t g_stop_signal = 0;
volatile pid_t g_child = 0;

namespace {

// Written once a stop signal came: it wakes the wait for a program's output.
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

// The processes whose parent the loader is, as its own children or as their
// subreaper, but those in the session of a program started on its own
// (IsDetachedSession).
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

}  // namespace

int StopWakeFd() {
    return g_stop_pipe[0];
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

void BecomeSubreaper() {
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

int WaitReaping(pid_t pid) {
    int status = 0;
    for (;;) {
        int reaped_status = 0;
        pid_t got = waitpid(-1, &reaped_status, 0);
        if (got == pid) {
            status = reaped_status;
            break;
        }
        if (got < 0 && errno != EINTR) break;
    }
    return status;
}

void ReapEnded() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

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

}  // namespace loader
