// Start-up, command line and main loop.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/pstring.h"

// Index 1 to 4 (4: an own path longer than a string holds).
extern const char* const StartupMessages[5];

// The run-time's string-to-number conversion as the start-up number uses it:
// blanks skipped, optional sign and decimal digits or '$' and hexadecimal
// digits, signed 32-bit range. error = 0 or the 1-based position of the first
// character that is not part of the number (1 for an empty text); value 0 on error.
struct NumberConversion {
    int32_t value = 0;
    uint16_t error = 0;
};
NumberConversion ConvertNumber(std::string_view text);

bool StartupChecks();
uint8_t DetectDisplay();
bool ResourceFilePresent();
void StartUp();
[[noreturn]] void RunMenu();
void DispatchKey(uint8_t code);
void InitUiState();

// The program's start, steps 1 to 6; ends the program.
[[noreturn]] void ProgramStart();
