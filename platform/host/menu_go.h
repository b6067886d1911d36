// The go of a menu that the loader starts ahead of its turn, while a program
// runs: the process execs, links and waits before anything of the machine is
// set up, and the loader lets it go once the program ended, with what only
// then is known. Over a socket pair whose menu end is DORVEK_GO_FD; the
// loader's end closing without a go tells the menu it is not needed.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

inline constexpr const char* kMenuGoVariable = "DORVEK_GO_FD";

struct MenuGo {
    uint16_t start_word = 0;  // the menu's first parameter
    std::string dir;          // where it starts; empty: where it is
    int history_fd = -1;      // the history file (scrollback.h), -1 for none
};

// A socket pair for one go: `loader` and `menu` are close-on-exec (the menu's
// end is made inheritable around its start). False when none can be made.
bool CreateMenuGoSockets(int& loader, int& menu);
// The loader's side: false when the menu is no longer there to take it.
bool SendMenuGo(int socket, const MenuGo& go);
// The menu's side: waits for the go; false when the loader's end closed
// without one (or sent something else). A history file that comes is a
// descriptor of this process.
bool ReceiveMenuGo(int socket, MenuGo& go);

// The menu's start: when DORVEK_GO_FD is set, waits for the go before
// anything of the machine, a file or low memory is looked at, then starts in
// the go's directory with its start word as argv[1] and its history as
// DORVEK_SCROLLBACK_FD. Without a go it ends at once, status 0, without a
// word: the loader no longer needs it.
void AwaitMenuGo(int argc, char** argv);

}  // namespace pc
