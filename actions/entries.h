// Menu entries and the entries file.
#pragma once

#include <cstdint>

#include "platform/base/pstring.h"
#include "state/globals.h"

// The record (MenuEntry) and the table (EntryTable) lie on the bottom floor
// (state/globals.h), the record's layout in formats/entry_record.h.

// Lives in SettingsBlock (state/globals.h), behind the three settings.
extern uint8_t& EntriesSaved;

bool LoadEntries();
bool SaveEntries();
bool ReloadEntries();
bool OfferToSave();

// Upper-half and lower-half slot of letter index 0..20 in the current menu.
uint8_t UpperSlot(uint8_t letterIndex);
uint8_t LowerSlot(uint8_t letterIndex);
