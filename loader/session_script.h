// The script of the whole session (DORVEK_SCRIPT) under the loader: one
// reader, so the position carries across every start of the menu and every
// program. Its steps go to whatever runs: the menu over the display channel
// (when it says it waits) or the program on the terminal (once it has
// written nothing for kProgramQuietMs).
#pragma once

#include <cstdint>
#include <string>

#include "platform/script.h"

namespace loader {

class Terminal;

// A running program counts as waiting for the script once it has written
// nothing for this long.
constexpr int64_t kProgramQuietMs = 100;
// A program that has written without a pause for this long, since as long
// after the last step, is given the next step anyway: a flood is never
// quiet, and a key (Ctrl-C) must be able to stop it.
constexpr int64_t kProgramFloodMs = 3000;

class SessionScript {
  public:
    // Loads DORVEK_SCRIPT when set. False, with a message, when it cannot be
    // read or has a bad line.
    bool Init();
    bool Active() const { return active_; }
    // Milliseconds until a running `wait` ends; 0 when none runs.
    int64_t BusyMs() const;
    // The menu waits: its step goes over the channel, then kStepDone (with
    // the wait of a `wait`, or the end of the script). False when the menu
    // is gone.
    bool ServeMenu(int socket);
    // Milliseconds until the program on the terminal is due its next step; 0
    // when it is due now, -1 when no step is coming.
    int64_t ProgramDueMs(const Terminal& term) const;
    // The program waits: its step goes to the terminal (keys) and to the
    // loader's own screen (dumps). Returns false when the script is used up.
    bool ServeProgram(Terminal& term);
    // The script was used up while nothing waited for a window's user.
    bool Ended() const { return ended_; }
    void SetHeadless(bool headless) { headless_ = headless; }

  private:
    bool Next(pc::ScriptStep& step, int& line);

    pc::ScriptRunner runner_;
    bool active_ = false;
    bool ended_ = false;
    bool headless_ = true;
    int64_t wait_until_ = 0;
    int64_t program_step_at_ = 0;
};

}  // namespace loader
