// Settings stored in the executable, and the orderly shut-down.
#pragma once

#include <cstdint>

// Length byte 9, the marker, then Intro, ArrowMouse, Verify as built.
extern const volatile uint8_t SettingsString[10];

struct SettingsRecord {
    uint8_t Intro;
    uint8_t ArrowMouse;
    uint8_t Verify;
    uint8_t EntriesSaved;
};
extern SettingsRecord SettingsBlock;

// The file position of the Intro byte in this build's executable, found by the
// marker; 0 when the marker is not in the file.
uint32_t SettingsOffset();

void WriteSettings();
void ShutDown();
