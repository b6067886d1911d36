/*
 * Defines the shared state with the values it holds before start-up changes it.
 */
#include "state/globals.h"

int16_t StartWord = 0;
ShortString HomeDirectory;
uint16_t LastError = 0;
uint8_t CurrentMenu = 1;
uint8_t StartVideoMode = 3;

SettingsRecord SettingsBlock = {1, 0, 1, 1};

uint8_t TaskScreenActive = 0;

uint8_t ExtendedKey = 0;

MenuEntry EntryTable[kEntrySlots + 1];
