// Words for a menu that ended at its start without leaving a command.
#pragma once

#include <string>

namespace loader {

// Looks at the files the menu needs at its start in `home` (the directory,
// DORVEK.OVL) and says what keeps it from using them: which file, what is
// wrong, who may read it. Empty when nothing is found.
std::string SilentEndReason(const std::string& home);

}  // namespace loader
