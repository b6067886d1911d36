// Palette and display blanking.
#pragma once

#include <cstdint>

using PaletteTable = uint8_t[16][3];

extern const PaletteTable StandardPalette;
extern PaletteTable MenuPalette;
extern const PaletteTable IntroPalette;

// Each colour is stored with a leading length byte 3; indexed by CurrentMenu.
struct MenuColour {
    uint8_t Length;
    uint8_t Rgb[3];
};
extern const MenuColour MenuColours[2];

void HideDisplay();
void ShowDisplay();
void LoadPalette(const PaletteTable& table);
