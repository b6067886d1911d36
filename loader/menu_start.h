// How the loader starts the menu executable: spawned from the DV0594.EXE of
// the home, and ahead of its turn while a program runs (HeldMenu), so that
// its exec, its linking and the loading of its image are done by the time
// the program ends.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace loader {

class Display;

// The descriptors a start of the menu hands down and the value of
// DORVEK_DISPLAY_FD; -1 (empty) for those it does not get.
struct MenuDescriptors {
    int lowmem = -1;
    std::string channel;
    int picture = -1;
    int socket = -1;
    int history = -1;
    int go = -1;
};

// Spawns the menu from `menu_fd` (the DV0594.EXE of the home, opened without
// following a link) with the signal mask `mask`, in `dir` (where the loader
// is when empty); 0 and its `pid`, or the spawn's error number. Only the
// menu inherits the descriptors in `fds`.
int SpawnMenu(int menu_fd, const std::vector<std::string>& args, const std::string& dir,
              const MenuDescriptors& fds, const sigset_t& mask, pid_t& pid);

// A menu started while a program runs and held before its guest code runs
// (platform/host/menu_go.h); Go lets it go once the program ended. One that
// is not let go is ended (the loader stops, an error): it has read nothing
// and written nothing, so it leaves no trace. The spawn runs on a thread of
// its own: the loader blocks in it until the menu's exec is done, a few
// milliseconds, and meanwhile starts the program beside it. The thread lives
// as long as this object: the parent whose end sends a process the signal
// it asked for (PR_SET_PDEATHSIG, the menu's guard against an orphaned life)
// is the thread that started it, not the loader's process.
class HeldMenu {
  public:
    HeldMenu(int home_fd, std::string program, int lowmem_fd, Display& display)
        : home_fd_(home_fd),
          program_(std::move(program)),
          lowmem_fd_(lowmem_fd),
          display_(display) {}
    ~HeldMenu();
    HeldMenu(const HeldMenu&) = delete;
    HeldMenu& operator=(const HeldMenu&) = delete;

    // Starts one unless one is held; false when it could not be (the menu is
    // then started as ever when its turn comes, as it is when the spawn on
    // the thread fails).
    bool Start();
    // Whether one is held, once its spawn is done.
    bool Held() {
        Finish();
        return pid_ > 0;
    }
    // Lets it go with its start word, its directory and the history file
    // (-1 for none), and gives its process id. -1 when it cannot go: its
    // executable was replaced or changed meanwhile, or it is gone; it is
    // ended then, and the caller starts the menu as ever.
    pid_t Go(uint16_t start_word, const std::string& dir, int history_fd);
    // Ends the one held, if any, and waits for it.
    void End();

  private:
    // Waits for the spawn under way, if any: the process id, or the go's
    // socket closed when it failed.
    void Finish();
    // The spawner thread: each spawn asked for, until the object goes.
    void SpawnWhenAsked();

    int home_fd_;
    std::string program_;
    int lowmem_fd_;
    Display& display_;
    pid_t pid_ = -1;
    int go_ = -1;
    struct stat image_ = {};  // the executable it was started from
    // The spawn under way (menu_fd_ is open until Finish) and what it needs
    // until it is done: the menu's executable and its end of the go.
    int menu_fd_ = -1;
    int menu_go_ = -1;
    struct Job {
        MenuDescriptors fds;
        sigset_t mask;
    };
    std::thread spawner_;
    std::mutex mutex_;
    std::condition_variable asked_or_done_;
    Job job_;  // what asked_ asks for; the rest below is under mutex_ too
    bool asked_ = false;
    bool spawning_ = false;
    bool stopping_ = false;
    int spawn_failed_ = 0;
    pid_t spawned_ = -1;
};

}  // namespace loader
