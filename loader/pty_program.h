// A command on a pseudo-terminal of its own (terminal.h has the contract the
// loader sees): the process, the master side of its terminal and its end.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace loader {

// The environment of a started program: the loader's, with TERM=`term` and
// COLORFGBG=7;0, and without COLUMNS and LINES (the terminal's size says
// 80 x 25) or the low memory descriptor the menu gets.
std::vector<std::string> ProgramEnvironment(const std::string& term);

class PtyProgram {
  public:
    PtyProgram() = default;
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // Starts `program` in `dir` (empty: here) on a new pseudo-terminal of
    // rows x columns, with TERM=`term`. On failure: false, and `error` holds
    // the DOS code (ExecErrorCode of the execve failure; 3 when the directory
    // could not be entered; 4 or 8 when the loader ran out of descriptors or
    // processes). The process started is the session's keeper (the one made
    // ahead by Prepare, or else one made now), which runs the program as its
    // child and ends as it did (terminal.h). *child_slot (when given) holds
    // the keeper's process id once the keeper has the command.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir, int rows, int columns, const std::string& term,
               volatile pid_t* child_slot, bool show_output, uint16_t& error);

    // Makes the pseudo-terminal of rows x columns and forks the session's
    // keeper ahead of the start, while the loader has nothing else to do:
    // Start then only sends it the command, and the fork of the loader is
    // not on the way from a choice to the program. False when it cannot be
    // (Start then tries once more). A keeper made ahead that runs nothing
    // ends with this object, and is waited for.
    bool Prepare(int rows, int columns);
    bool Prepared() const { return command_ >= 0; }

    // The master side while a process has the terminal open (-1 once every
    // process closed its side, or before Start), and a descriptor that becomes
    // readable when the program ends (-1 where the host has none; then the
    // caller polls with a short timeout).
    int master() const { return hung_up_ ? -1 : master_; }
    int end_fd() const { return end_ >= 0 ? end_ : pidfd_; }

    // Reads what is there without blocking, appending to `out`; at most
    // `limit` bytes a call. Notices when every process closed its side.
    void Read(std::string& out, std::size_t limit);
    // Writes what the master takes now; the rest stays in `bytes`.
    void Write(std::string& bytes);

    // Reaps every child that has ended (the loader is the subreaper of
    // leftovers); true once the program itself has.
    bool Reap();
    bool ended() const { return ended_; }
    int status() const { return status_; }
    pid_t pid() const { return pid_; }

  private:
    void CloseAll();
    // The terminal and the keeper waiting for its command; 0, or the DOS
    // code of what ran out (4 descriptors, 8 processes). While the fork is
    // under way SIGTERM and SIGHUP are blocked.
    uint16_t MakeKeeper(int rows, int columns);
    // Ends the keeper made ahead, if any, and waits for it.
    void EndPrepared();
    // The command to the keeper made ahead; false when it cannot take it.
    bool SendCommand(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir, const std::vector<std::string>& env, bool show_output);

    pid_t pid_ = -1;
    int master_ = -1;
    int pidfd_ = -1;
    int end_ = -1;  // the keeper's report of the program's end
    // A keeper made ahead (Prepare): its command and its report.
    int command_ = -1;
    int ahead_report_ = -1;
    bool hung_up_ = false;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace loader
