// Main menu screen.
#pragma once

#include <cstdint>

extern const uint8_t LetterColumn[3];  // 3, 29, 55
extern const uint8_t NameColumn[3];    // 5, 31, 57
extern const uint8_t HalfRow[2];       // 2, 27

void DrawMainScreen();
void DrawMenuNames();
// The current menu's name picture on the menu switch button, on a cleared face.
void DrawMenuNamePicture();
void ApplyMenuColour();
void RedrawMainScreen();
void ToggleMenu();
