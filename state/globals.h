// The state the program's floors share. The start-up and the main loop set
// most of it; the screens and widgets read it, so it lies below them all.
#pragma once

#include <cstdint>

#include "formats/entry_record.h"
#include "platform/base/pstring.h"

extern int16_t StartWord;
extern ShortString HomeDirectory;
extern uint16_t LastError;
extern uint8_t CurrentMenu;  // 1 = Menu One, 0 = Menu Two
extern uint8_t StartVideoMode;

// The settings as the executable stores them behind its marker
// (actions/settings.h), and the entries' saved flag behind them.
struct SettingsRecord {
    uint8_t Intro;
    uint8_t ArrowMouse;
    uint8_t Verify;
    uint8_t EntriesSaved;
};
extern SettingsRecord SettingsBlock;

// 1 while the task screen is up; the menu halves do not switch over it.
extern uint8_t TaskScreenActive;

// 1 when the last key read had no character and travels as its scan code
// (input/keyboard_mouse.h), else 0.
extern uint8_t ExtendedKey;

// The entries of both menus, as the entries file stores them
// (actions/entries.h loads and saves them).
using formats::kEntrySlots;
using formats::MenuEntry;
// Slots 1 to 85; element 0 is not used.
extern MenuEntry EntryTable[kEntrySlots + 1];
