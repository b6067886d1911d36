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

// The DOS code for a host path that does not exist: 3 (path not found) when
// its directory is missing too, else 2 (file not found).
uint16_t MissingCode(const std::string& host_path);

}  // namespace pc::dos_detail
