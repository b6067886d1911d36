// Placeholder: the loader arrives with its own change.
#include "loader/loader.h"

namespace loader {
int Main(int, char**) {
    return 0;
}
}  // namespace loader
