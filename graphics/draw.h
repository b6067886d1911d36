// VGA drawing primitives on mode 12h video memory.
//
// Video memory is one surface 640 pixels wide: the byte offset of pixel
// (x, y) is y * 80 + x / 8, computed in 16 bits so that every offset wraps
// inside the 64 KiB of each plane; bit 7 of a byte is its leftmost pixel.
// Nothing is clipped. Every operation except BeginDraw, DrawHLine and
// DrawVLine leaves the adapter in its default state: write mode 0, read mode
// 0, set/reset disabled, function replace without rotation, bit mask FFh,
// map mask 0Fh, read map 0, colour don't care 0Fh.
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

// Graphics Controller registers (index at 3CEh, data at 3CFh).
constexpr uint16_t kGcPort = 0x3CE;
constexpr uint8_t kGcSetReset = 0x00;
constexpr uint8_t kGcEnableSetReset = 0x01;
constexpr uint8_t kGcDataRotate = 0x03;  // bits 3-4 function select
constexpr uint8_t kGcReadMap = 0x04;
constexpr uint8_t kGcMode = 0x05;  // bits 0-1 write mode, bit 3 read mode
constexpr uint8_t kGcColourDontCare = 0x07;
constexpr uint8_t kGcBitMask = 0x08;
// Sequencer (index at 3C4h, data at 3C5h).
constexpr uint16_t kSeqPort = 0x3C4;
constexpr uint8_t kSeqMapMask = 0x02;
constexpr uint16_t kVideoSeg = 0xA000;

// One index/data pair written with a single word OUT.
void SetGraphicsReg(uint8_t index, uint8_t value);
void SetMapMask(uint8_t planes);

void SetRasterOp(uint8_t op);
void BeginDraw();
void EndDraw();
void DrawHLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour, uint8_t pattern);
void DrawVLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour);
void FrameRect(const Rect& rect, uint8_t colour);
void FillRect(const Rect& rect, const FillPattern& pattern, uint8_t fillColour,
              uint8_t frameColour);
void ClearScreen(uint8_t colour);
// Draws a run-length image block. DrawImage is given only a pointer, so it
// finds the image's length itself: a pointer into a loaded resource block is
// bounded by the end of that block (ImageBlockLength in resources.h); any
// other pointer by the longest block there is (kMaxImageLength). The
// overload with a length reads no byte at or after image + length. Either way
// a malformed image (rows that never complete, sizes beyond the screen, data
// shorter than the header says) ends where its data end, and stays inside
// video memory.
void DrawImage(uint16_t x, uint16_t y, uint8_t transparent, const uint8_t* image);
void DrawImage(uint16_t x, uint16_t y, uint8_t transparent, const uint8_t* image, uint32_t length);
void MeasureScreen();
void SetDisplayStart(uint16_t x, uint16_t y, uint16_t bytesPerLine);
