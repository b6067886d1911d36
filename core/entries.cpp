#include "core/entries.h"

#include "core/settings.h"

MenuEntry EntryTable[kEntrySlots + 1];
uint8_t& EntriesSaved = SettingsBlock.EntriesSaved;

bool LoadEntries() {
    return false;
}
bool SaveEntries() {
    return false;
}
bool ReloadEntries() {
    return false;
}
bool OfferToSave() {
    return true;
}
uint8_t UpperSlot(uint8_t) {
    return 0;
}
uint8_t LowerSlot(uint8_t) {
    return 0;
}
