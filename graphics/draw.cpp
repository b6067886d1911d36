#include "graphics/draw.h"

uint8_t RasterOp = 0;
uint16_t ScreenWidth = 640, ScreenHeight = 480;
uint16_t DisplayStartX = 0, DisplayStartY = 0;

const uint8_t PatternTable[8][8] = {
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
};
const FillPattern& WeavePattern = PatternTable[0];
const FillPattern& SolidPattern = PatternTable[1];
const FillPattern& HalftonePattern = PatternTable[2];
const FillPattern& DotsPattern = PatternTable[3];
const FillPattern& CrossPattern = PatternTable[4];
const FillPattern& GridPattern = PatternTable[5];
const FillPattern& StripesPattern = PatternTable[6];
const FillPattern& DiagonalPattern = PatternTable[7];

void SetRasterOp(uint8_t op) {
    RasterOp = static_cast<uint8_t>(op * 8);
}
void BeginDraw() {}
void EndDraw() {}
void DrawHLine(uint16_t, uint16_t, uint16_t, uint8_t, uint8_t) {}
void DrawVLine(uint16_t, uint16_t, uint16_t, uint8_t) {}
void FrameRect(const Rect&, uint8_t) {}
void FillRect(const Rect&, const FillPattern&, uint8_t, uint8_t) {}
void ClearScreen(uint8_t) {}
void DrawImage(uint16_t, uint16_t, uint8_t, const uint8_t*) {}
void MeasureScreen() {}
void SetDisplayStart(uint16_t x, uint16_t y, uint16_t) {
    DisplayStartX = x;
    DisplayStartY = y;
}
