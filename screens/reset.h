// Reset part of menu.
#pragma once

#include <cstdint>

bool ResetPartOfMenu();
void DrawResetDialog();
void ClearMenuQuarters(uint8_t mask);
