// Panels, frames and buttons.
#pragma once

#include <cstdint>

#include "graphics/rect.h"

void DrawSunkenPanel(const Rect& rect, uint8_t frame, uint8_t shadow, uint8_t face, uint8_t light,
                     bool fill);
void DrawFlatFrame(const Rect& rect, uint8_t frame, uint8_t shadow, uint8_t face, uint8_t light,
                   bool fill);
// With moveFace the pixels inside the bevel shift by 2, up and left when raised, otherwise down
// and right.
void DrawButton(const Rect& rect, uint8_t frame, uint8_t shadow, uint8_t face, uint8_t light,
                bool raised, bool fill, bool moveFace);
void DrawWellPanel(const Rect& rect, uint8_t frame, uint8_t shadow, uint8_t face, uint8_t light,
                   bool fill);
// rect is the area before the move; with dx 0 nothing happens, even if dy is set.
void ShiftFace(const Rect& rect, int dx, int dy);
