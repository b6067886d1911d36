// Rectangles: the shared Rect and its operations.
#pragma once

#include <cstdint>

struct Rect {
    uint16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

void SetRect(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, Rect& rect);
void CellRect(uint8_t col, uint8_t row, uint8_t width, Rect& rect);
bool PointInRect(uint16_t x, uint16_t y, const Rect& rect);
