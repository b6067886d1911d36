// Entry editor.
#pragma once

#include <cstdint>

void SelectEntryToEdit();
bool EditEntry(uint8_t slot);
