#include "loader/spawn.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos.h"

namespace loader {

uint16_t ExecErrorCode(int err, const std::string& program) {
    // A program that is not there is "file not found" or "path not found" by
    // which part of its path is missing, and a start refused for want of
    // processes is "not enough memory"; everything else reads as the DOS
    // layer's one table has it.
    if (err == ENOENT) return pc::MissingPathCode(program);
    if (err == EAGAIN) return 8;
    return pc::ErrnoToDos(err);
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

StopSignalsHeld::StopSignalsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, &before_);
}

void StopSignalsHeld::Release() {
    if (!held_) return;
    held_ = false;
    sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace loader
