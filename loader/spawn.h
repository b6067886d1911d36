// How the loader starts a process: its environment and exec arrays, the
// spawn's attributes, the stop signals held back while it starts, and the DOS
// code of a start that failed.
#pragma once

#include <signal.h>
#include <spawn.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace loader {

// The DOS error code for an execve failure of `program`.
uint16_t ExecErrorCode(int err, const std::string& program);

// The loader's environment without the variables named: what a process the
// loader starts gets before its own variables are added.
std::vector<std::string> EnvironmentWithout(std::initializer_list<std::string_view> names);
// The strings as an argument or environment array for exec, ending in null;
// the pointers last as long as the strings do.
std::vector<char*> ExecArray(const std::vector<std::string>& strings);

// How the loader spawns a process: with the signal mask `mask`, the default
// actions for the signals `defaults`, and in the directory `dir` (where the
// loader is when empty). Made before a fork when the child spawns.
class SpawnSettings {
  public:
    SpawnSettings(const char* dir, const sigset_t& mask, std::initializer_list<int> defaults);
    ~SpawnSettings();
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // A process group of its own, made the terminal's foreground group.
    void ForegroundGroup();
    // Standard output and error to /dev/null.
    void OutputToNull();

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
};

// The stop signals (SIGTERM and SIGHUP) blocked from construction until
// Release (or the end of the scope), so that none is lost between a child's
// start and the moment its process id is where the handler passes them on
// from. before() is the mask from before, which the child starts with.
class StopSignalsHeld {
  public:
    StopSignalsHeld();
    ~StopSignalsHeld() { Release(); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

    void Release();
    const sigset_t& before() const { return before_; }

  private:
    sigset_t before_;
    bool held_ = true;
};

}  // namespace loader
