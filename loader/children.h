// The loader's children and the signals that stop it.
//
// SIGTERM and SIGHUP ask the loader to stop: the handler notes the signal and
// passes it on at once to the child that runs (the menu, or a command's
// session keeper), and the loop ends what the command left running. Ctrl-C
// and Ctrl-\ are ignored: in the terminal they belong to the program that
// runs there.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace loader {

// The stop signal that came, 0 while none has.
extern volatile sig_atomic_t g_stop_signal;
// The child a stop signal is passed on to, 0 while none runs.
extern volatile pid_t g_child;
// Readable once a stop signal came (the handler writes to a pipe), so a wait
// for a program's output needs no timeout to look at the flag; -1 when the
// pipe could not be made.
int StopWakeFd();

// The handler for the stop signals; Ctrl-C and Ctrl-\ ignored.
void InstallSignals();

// Makes the loader the subreaper of everything its commands start, so a
// program that a batch file's shell runs as its own child comes to the loader
// when the shell dies, instead of living on as an orphan.
void BecomeSubreaper();

// Waits until `pid` ends and gives its waitpid status (0 when the wait
// failed); leftovers that end meanwhile are reaped, so none stays a zombie.
int WaitReaping(pid_t pid);

// Reaps every child that has ended, without waiting.
void ReapEnded();

// On a stop signal: whatever the command left running gets the same signal,
// and SIGKILL if it is still there a second later. Programs started on their
// own (a desktop's graphical programs) and what they start are left out: they
// outlive the loader.
void EndLeftovers(int sig);

}  // namespace loader
