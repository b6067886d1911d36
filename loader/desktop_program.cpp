/*
 * Turns a desktop entry into a HostCommand and starts such commands without waiting for them.
 * Planning reads the entry, builds its argument list, finds the program and settles the directory;
 * a step that fails returns a command with only an error code and a note. Starting spawns the
 * program in a new session and records its id, which the sweep over leftover children asks about
 * so that it spares that whole session.
 */
#include "loader/desktop_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "loader/spawn.h"
#include "platform/dos/desktop_entry.h"
#include "platform/dos/programs.h"

namespace loader {

namespace {

// Session ids of the programs started here. None is removed when its program ends, as processes it
// started may live on in that session.
std::vector<pid_t> g_detached;

// The two leading blanks put the first letter of `why` at index 2: "its program x is not
// installed" becomes "  Its program x is not installed."
HostCommand Refused(uint16_t error, const std::string& why) {
    HostCommand cmd;
    cmd.error = error;
    std::string line = "  " + why + ".";
    if (line[2] >= 'a' && line[2] <= 'z') line[2] = static_cast<char>(line[2] - 'a' + 'A');
    cmd.notes = {line};
    return cmd;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// systemd-cat takes the program's output into the user's journal; without a
// journal to write to it would not start the program at all.
std::string JournalWriter() {
    struct stat st;
    if (stat("/run/systemd/journal/stdout", &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    return pc::FindHostProgram("systemd-cat");
}

std::string BaseName(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole string is kept.
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

HostCommand PlanDesktopEntry(const std::string& host_path, const std::vector<std::string>& files) {
    pc::DesktopEntry entry;
    std::string why;
    if (uint16_t code = pc::ReadDesktopFile(host_path, entry, why); code != 0) {
        return Refused(code, why);
    }
    HostCommand cmd;
    if (!pc::DesktopCommand(entry, host_path, files, cmd.args, why)) return Refused(11, why);
    cmd.program = pc::FindHostProgram(cmd.args[0]);
    if (cmd.program.empty()) {
        return Refused(2, "its program " + cmd.args[0] + " is not installed");
    }
    if (!entry.path.empty() && !IsDirectory(entry.path)) {
        return Refused(3, "its Path " + entry.path + " is no directory");
    }
    cmd.dir = entry.path.empty() ? UserHomeDirectory() : entry.path;
    cmd.detached = !entry.terminal;
    return cmd;
}

pid_t StartDetached(const HostCommand& cmd, uint16_t& error) {
    error = 0;
    if (!cmd.dir.empty() && access(cmd.dir.c_str(), X_OK) != 0) {
        error = 3;
        return -1;
    }
    std::vector<std::string> args = cmd.args;
    std::string program = cmd.program;
    args[0] = program;
    if (std::string journal = JournalWriter(); !journal.empty()) {
        // The "--" ends systemd-cat's own options, so the program's arguments that begin with a
        // dash reach the program.
        args.insert(args.begin(), {journal, "-t", BaseName(cmd.program), "--"});
        program = journal;
    }
    // A program started from a desktop has no terminal, and none of the
    // session's descriptors.
    const std::vector<std::string> env =
        EnvironmentWithout({"TERM", "COLUMNS", "LINES", "DORVEK_LOWMEM_FD", "DORVEK_DISPLAY_FD"});
    const std::vector<char*> argv = ExecArray(args), envp = ExecArray(env);
    sigset_t none;
    sigemptyset(&none);
    SpawnSettings spawn(cmd.dir.c_str(), none, {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE});
    // Setting the flags replaces them all, so those already in the attributes are read first and
    // kept.
    short flags = 0;
    posix_spawnattr_getflags(&spawn.attr, &flags);
    posix_spawnattr_setflags(&spawn.attr, static_cast<short>(flags | POSIX_SPAWN_SETSID));
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&spawn.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
    // The actions run in order: descriptor 2 copies the 1 just opened.
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attr, argv.data(), envp.data());
    if (failed != 0) {
        error = ExecErrorCode(failed, program);
        return -1;
    }
    // A session's leader gives it its own pid as id, so this pid matches the session field in
    // /proc.
    g_detached.push_back(pid);
    return pid;
}

bool IsDetachedSession(pid_t session) {
    return std::find(g_detached.begin(), g_detached.end(), session) != g_detached.end();
}

}  // namespace loader
