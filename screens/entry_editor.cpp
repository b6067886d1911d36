#include "screens/entry_editor.h"

void SelectEntryToEdit() {}
bool EditEntry(uint8_t) {
    return false;
}
