// Pieces of the DOS personality shared by its files (dos.cpp, dos_files.cpp).
// Nothing outside platform/ includes this header.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace pc::dos_detail {

// Counts a call of the operation; returns the injected code when this call is
// the one a test asked to fail, else 0.
uint16_t InjectedFault(DosOp op);

}  // namespace pc::dos_detail
