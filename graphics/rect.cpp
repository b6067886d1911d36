#include "graphics/rect.h"

void SetRect(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, Rect& rect) {
    rect = Rect{x1, y1, x2, y2};
}
void CellRect(uint8_t, uint8_t, uint8_t, Rect& rect) {
    rect = Rect{};
}
bool PointInRect(uint16_t, uint16_t, const Rect&) {
    return false;
}
