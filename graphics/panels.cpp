#include "graphics/panels.h"

void DrawSunkenPanel(const Rect&, uint8_t, uint8_t, uint8_t, uint8_t, bool) {}
void DrawFlatFrame(const Rect&, uint8_t, uint8_t, uint8_t, uint8_t, bool) {}
void DrawButton(const Rect&, uint8_t, uint8_t, uint8_t, uint8_t, bool, bool, bool) {}
void DrawWellPanel(const Rect&, uint8_t, uint8_t, uint8_t, uint8_t, bool) {}
void ShiftFace(const Rect&, int, int) {}
