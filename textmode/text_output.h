// Text-mode output and windows.
#pragma once

#include <cstdint>

#include "platform/base/pstring.h"

// Positions count from 1. Nothing is clipped: text past the last column runs on into the next row.
void WriteText(uint8_t col, uint8_t row, uint8_t attr, const ShortString& s);
void WriteMarkedText(uint8_t col, uint8_t row, uint8_t attr, uint8_t markAttr,
                     const ShortString& s);
// Values of lines from 128 up scroll down by 256 - lines, so 255 means down one.
void ScrollText(uint8_t col, uint8_t row, uint8_t width, uint8_t height, uint8_t attr,
                uint8_t lines);
void SetTextAttr(uint8_t col, uint8_t row, uint8_t width, uint8_t height, uint8_t attr);
void FillTextWindow(uint8_t col, uint8_t row, uint8_t width, uint8_t height, uint8_t attr,
                    uint8_t ch);
