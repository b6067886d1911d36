// Pieces of the DOS personality shared by its files (dos.cpp, dos_files.cpp).
// Nothing outside platform/ includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace pc::dos_detail {

// Counts a call of the operation on `path` (a DOS or a host path; only its
// last component matters); returns the injected code when this call is the
// one a test asked to fail, else 0.
uint16_t InjectedFault(DosOp op, std::string_view path);

}  // namespace pc::dos_detail
