#include "loader/menu_start.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "loader/display.h"
#include "loader/home.h"
#include "loader/spawn.h"
#include "platform/host/menu_go.h"

namespace loader {

int SpawnMenu(int menu_fd, const std::vector<std::string>& args, const std::string& dir,
              const MenuDescriptors& fds, const sigset_t& mask, pid_t& pid) {
    // The kernel opens the descriptor's file before it closes the
    // close-on-exec descriptors, so the menu inherits no extra one.
    const std::string by_fd = "/proc/self/fd/" + std::to_string(menu_fd);
    std::vector<std::string> env = EnvironmentWithout(
        {"DORVEK_LOWMEM_FD", "DORVEK_DISPLAY_FD", "DORVEK_SCROLLBACK_FD", pc::kMenuGoVariable});
    env.push_back(std::string("DORVEK_LOWMEM_FD=").append(std::to_string(fds.lowmem)));
    env.push_back(std::string("DORVEK_DISPLAY_FD=").append(fds.channel));
    if (fds.history >= 0) {
        env.push_back(std::string("DORVEK_SCROLLBACK_FD=").append(std::to_string(fds.history)));
    }
    if (fds.go >= 0) {
        env.push_back(std::string(pc::kMenuGoVariable).append("=").append(std::to_string(fds.go)));
    }
    const std::vector<char*> argv = ExecArray(args), envp = ExecArray(env);
    // The menu starts with the default actions of the stop signals; it ends
    // with the loader by its channel (and asks for SIGTERM at the loader's end).
    const SpawnSettings spawn(dir.c_str(), mask, {SIGINT, SIGQUIT, SIGTERM, SIGHUP});
    // The menu's descriptors are inherited; no other child gets them.
    const int inherited[5] = {fds.lowmem, fds.picture, fds.socket, fds.history, fds.go};
    for (int fd : inherited) {
        if (fd >= 0) fcntl(fd, F_SETFD, 0);
    }
    const int failed =
        posix_spawn(&pid, by_fd.c_str(), &spawn.actions, &spawn.attr, argv.data(), envp.data());
    for (int fd : inherited) {
        if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return failed;
}

bool HeldMenu::Start() {
    if (menu_fd_ >= 0 || Held()) return true;
    MenuDescriptors fds;
    fds.lowmem = lowmem_fd_;
    if (!pc::CreateMenuGoSockets(go_, menu_go_)) return false;
    fds.go = menu_go_;
    menu_fd_ = openat(home_fd_, kMenuFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (menu_fd_ < 0 || fstat(menu_fd_, &image_) != 0 ||
        !display_.PrepareMenu(fds.channel, fds.picture, fds.socket, true)) {
        if (menu_fd_ >= 0) close(menu_fd_);
        close(menu_go_);
        close(go_);
        menu_fd_ = menu_go_ = go_ = -1;
        return false;
    }
    // Nothing that it does before its go needs a stop signal passed on:
    // one that ends the loader ends it here.
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!spawner_.joinable()) {
        // The thread takes no signal; they reach the loader's own as before.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        spawner_ = std::thread([this] { SpawnWhenAsked(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    job_ = Job{fds, mask};
    asked_ = true;
    spawning_ = true;
    lock.unlock();
    asked_or_done_.notify_all();
    return true;
}

void HeldMenu::SpawnWhenAsked() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        asked_or_done_.wait(lock, [this] { return asked_ || stopping_; });
        if (stopping_) return;
        asked_ = false;
        const Job job = job_;
        lock.unlock();
        pid_t pid = -1;
        const int failed =
            SpawnMenu(menu_fd_, {program_, "0"}, std::string(), job.fds, job.mask, pid);
        lock.lock();
        spawn_failed_ = failed;
        spawned_ = pid;
        spawning_ = false;
        asked_or_done_.notify_all();
    }
}

HeldMenu::~HeldMenu() {
    End();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    asked_or_done_.notify_all();
    if (spawner_.joinable()) spawner_.join();
}

void HeldMenu::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (menu_fd_ < 0) return;
    asked_or_done_.wait(lock, [this] { return !spawning_; });
    display_.MenuStarted();
    close(menu_fd_);
    close(menu_go_);
    menu_fd_ = menu_go_ = -1;
    if (spawn_failed_ == 0) {
        pid_ = spawned_;
        return;
    }
    close(go_);
    go_ = -1;
}

pid_t HeldMenu::Go(uint16_t start_word, const std::string& dir, int history_fd) {
    if (!Held()) return -1;
    // It runs what it was started from: an executable replaced or changed
    // since (a copy that someone installed, settings written to it while it
    // was busy) is started again from the file that is there now.
    struct stat now;
    if (fstatat(home_fd_, kMenuFile, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != image_.st_dev || now.st_ino != image_.st_ino ||
        now.st_mode != image_.st_mode || now.st_uid != image_.st_uid ||
        now.st_mtim.tv_sec != image_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != image_.st_mtim.tv_nsec) {
        End();
        return -1;
    }
    display_.MenuGoes();
    if (!pc::SendMenuGo(go_, pc::MenuGo{start_word, dir, history_fd})) {
        End();
        return -1;
    }
    close(go_);
    go_ = -1;
    return std::exchange(pid_, -1);
}

void HeldMenu::End() {
    Finish();
    if (go_ >= 0) close(go_);
    go_ = -1;
    if (!Held()) return;
    const pid_t pid = std::exchange(pid_, -1);
    // A held menu that ended already may have been reaped with the leftovers
    // of a program; one that is still there (or a zombie) is this loader's
    // child, so its number cannot have gone to another process meanwhile.
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got != 0) return;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace loader
