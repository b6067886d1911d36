// Pictures and text of what the machine shows, for the script runner, the
// headless tests and bug reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {

class VgaAdapter;
struct MonitorPicture;

// RGB, 8 bits per component, rows from the top. Returns false with a message
// on standard error when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// The display as the monitor shows it: 640 x 480 in graphics mode, 640 x 400 in text mode.
// `overlay`, when given, draws over a text-mode picture before it is written,
// as MonitorView's overlay draws over what a window shows.
bool WriteMonitorPng(const std::string& path,
                     const std::function<void(const VgaAdapter&, const uint8_t* low_memory,
                                              MonitorPicture&)>& overlay = nullptr);
// Graphics mode: all 760 lines of the 640-pixel virtual screen through the
// current palette, hidden or not.
bool WriteVirtualScreenPng(const std::string& path);
// Text mode: the 25 rows of characters, one line each, UTF-8 through the code
// page 437 table.
bool WriteTextDump(const std::string& path);

}  // namespace pc
