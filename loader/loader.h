// The loader: starts the menu executable, runs what it chose, starts it again.
#pragma once

namespace loader {
int Main(int argc, char** argv);
}  // namespace loader
