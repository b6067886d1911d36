#include "graphics/rect.h"

void SetRect(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, Rect& rect) {
    rect = Rect{x1, y1, x2, y2};
}

void CellRect(uint8_t col, uint8_t row, uint8_t width, Rect& rect) {
    // The text at (col, row) of the 19-pixel font starts 3 pixels right of X1
    // and 7 lines below Y1; the button is 34 lines tall.
    rect.X1 = static_cast<uint16_t>(8 * col - 11);
    rect.Y1 = static_cast<uint16_t>(19 * row - 26);
    rect.X2 = static_cast<uint16_t>(rect.X1 + 8 * width + 4);
    rect.Y2 = static_cast<uint16_t>(rect.Y1 + 33);
}

bool PointInRect(uint16_t x, uint16_t y, const Rect& rect) {
    return rect.X1 < x && x < rect.X2 && rect.Y1 < y && y < rect.Y2;
}
