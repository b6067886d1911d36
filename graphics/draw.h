// VGA drawing primitives on mode 12h video memory.
#pragma once

#include <cstdint>

#include "graphics/rect.h"

extern uint8_t RasterOp;  // stored as op x 8 (function select value)
extern uint16_t ScreenWidth, ScreenHeight;
extern uint16_t DisplayStartX, DisplayStartY;

using FillPattern = uint8_t[8];
extern const uint8_t PatternTable[8][8];
extern const FillPattern& WeavePattern;
extern const FillPattern& SolidPattern;
extern const FillPattern& HalftonePattern;
extern const FillPattern& DotsPattern;
extern const FillPattern& CrossPattern;
extern const FillPattern& GridPattern;
extern const FillPattern& StripesPattern;
extern const FillPattern& DiagonalPattern;

void SetRasterOp(uint8_t op);
void BeginDraw();
void EndDraw();
void DrawHLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour, uint8_t pattern);
void DrawVLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour);
void FrameRect(const Rect& rect, uint8_t colour);
void FillRect(const Rect& rect, const FillPattern& pattern, uint8_t fillColour,
              uint8_t frameColour);
void ClearScreen(uint8_t colour);
void DrawImage(uint16_t x, uint16_t y, uint8_t transparent, const uint8_t* image);
void MeasureScreen();
void SetDisplayStart(uint16_t x, uint16_t y, uint16_t bytesPerLine);
