// Fonts and text drawing.
#pragma once

#include <cstdint>

#include "platform/base/pstring.h"

class FontFace {
  public:
    uint8_t height = 16;
    const uint8_t* glyphs = nullptr;

    void InitGlyphs(const uint8_t* glyphTable, uint8_t glyphHeight);
    void InitRom();
    // col and row count from 1; an '@' in text is not drawn and puts only the character after it
    // in markInk.
    void DrawText(uint8_t col, uint8_t row, uint8_t paper, uint8_t ink, uint8_t markInk,
                  const ShortString& text);
};

extern FontFace ScreenFont;
