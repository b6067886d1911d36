// Settings stored in the executable, and the orderly shut-down.
#pragma once

#include <cstdint>

// Length byte 9, the marker, then Intro, ArrowMouse, Verify as built.
extern const volatile uint8_t SettingsString[10];

// The file position of the Intro byte in this build's executable, found by the
// marker; 0 when the marker is not in the file.
uint32_t SettingsOffset();

void WriteSettings();
void ShutDown();
