// Desktop entries (".desktop" files) run as a desktop runs them.
//
// The entry's Exec is the command, split by the entry's own quoting rules;
// no shell ever sees it. The menu's parameter fills the file field codes
// (%f %u: its first word, %F %U: all its words). Path is the directory it
// starts in, else the user's home. Terminal=true runs it on the session's
// terminal, waited for, as any program. Otherwise it starts on its own: in a
// session of its own, standard input from /dev/null and its output to the
// user's journal (through systemd-cat when that and the journal are there)
// or to /dev/null, not waited for. The loader, the subreaper of what it
// starts, reaps it when it ends; it goes on when the loader ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "loader/command_plan.h"

namespace loader {

// The command of the entry at `host_path`; `files` are the words of the
// menu's parameter, as the host spells them. Errors, each with a line for
// the DOS screen: 2 when the file or the program of its TryExec or Exec is
// missing, 11 for an entry that is no application, is hidden, or has no
// Exec or a malformed one, 3 when its Path is no directory.
HostCommand PlanDesktopEntry(const std::string& host_path, const std::vector<std::string>& files);

// Starts a detached command (HostCommand::detached): the process id, or -1
// with `error` the DOS code of the failure.
pid_t StartDetached(const HostCommand& cmd, uint16_t& error);

// Whether the process with this session id was started by StartDetached:
// the loader leaves such programs running when it ends.
bool IsDetachedSession(pid_t session);

}  // namespace loader
