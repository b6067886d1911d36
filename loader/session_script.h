// The script of the whole session (DORVEK_SCRIPT) under the loader: one
// reader, so the position carries across every start of the menu and every
// program. Its steps go to whatever runs: the menu over the display channel
// (when it says it waits) or the program on the terminal (once it has
// written nothing for kProgramQuietMs).
#pragma once

#include <cstdint>
#include <string>

#include "platform/script/script.h"

namespace loader {

class Terminal;

// A running program counts as waiting for the script once it has written
// nothing for this long.
constexpr int64_t kProgramQuietMs = 100;
// A program that has written without a pause for this long, since as long
// after the last step, is given the next step anyway: a flood is never
// quiet, and a key (Ctrl-C) must be able to stop it.
constexpr int64_t kProgramFloodMs = 3000;

// Milliseconds until a running program is due the script's next step, from
// how long it has written nothing, how long ago the last step went to it,
// how long a `wait` still runs and how long the program has been writing
// without a pause: 0 once it has been quiet for kProgramQuietMs since both
// its output and the last step, or has flooded the terminal for
// kProgramFloodMs since as long after the last step, and no wait runs.
int64_t ProgramStepDueMs(int64_t output_quiet_ms, int64_t since_step_ms, int64_t busy_ms,
                         int64_t writing_ms);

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
    // The Shift, Ctrl and Alt keys the script holds now, whoever got their
    // presses (pc::host_mod bits): the keyboard's state of a headless session.
    uint8_t HeldModifiers() const;
    void SetHeadless(bool headless) { headless_ = headless; }

  private:
    bool Next(pc::ScriptStep& step, int& line);
    void Track(const pc::ScriptEvent& e);

    pc::ScriptRunner runner_;
    bool active_ = false;
    bool ended_ = false;
    bool headless_ = true;
    int64_t wait_until_ = 0;
    int64_t program_step_at_ = 0;
    bool lshift_ = false, rshift_ = false, ctrl_ = false, alt_ = false;
    // The mouse over a program's screen: the pixel and the buttons held.
    int mouse_x_ = 0, mouse_y_ = 0;
    int buttons_ = 0;
};

}  // namespace loader
