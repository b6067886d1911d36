// Help screens.
#pragma once

#include <cstdint>

// The page is taken by reference, so a call can change it.
bool HelpScreens(uint8_t firstPage);
void DrawHelpFrame();
void DrawHelpPage(uint8_t& page);
