// Menu entries and the entries file.
#pragma once

#include <cstdint>

#include "platform/base/pstring.h"

struct MenuEntry {
    PStr<20> MenuName;
    PStr<70> FileName;
    PStr<30> Parameter;
};
static_assert(sizeof(MenuEntry) == 123, "one record of the entries file");

constexpr int kEntrySlots = 85;
// Slots 1 to 85; element 0 is not used.
extern MenuEntry EntryTable[kEntrySlots + 1];

// Lives in SettingsBlock (state/globals.h), behind the three settings.
extern uint8_t& EntriesSaved;

bool LoadEntries();
bool SaveEntries();
bool ReloadEntries();
bool OfferToSave();

// Upper-half and lower-half slot of letter index 0..20 in the current menu.
uint8_t UpperSlot(uint8_t letterIndex);
uint8_t LowerSlot(uint8_t letterIndex);
