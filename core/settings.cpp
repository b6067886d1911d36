/*
 * Defines the ten-byte settings string and the initial settings record.
 */
#include "core/settings.h"

const volatile uint8_t SettingsString[10] = {9, 'T', 'I', 'R', 'V', 'O', 'X', 1, 0, 1};
SettingsRecord SettingsBlock = {1, 0, 1, 1};

uint32_t SettingsOffset() {
    return 0;
}
void WriteSettings() {}
void ShutDown() {}
