// Placeholder: screenshots arrive with the presentation.
#include "platform/screenshot.h"

namespace pc {
bool WritePng(const std::string&, int, int, const std::vector<uint8_t>&) { return false; }
bool WriteMonitorPng(const std::string&) { return false; }
bool WriteVirtualScreenPng(const std::string&) { return false; }
bool WriteTextDump(const std::string&) { return false; }
}  // namespace pc
