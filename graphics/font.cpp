#include "graphics/font.h"

FontFace ScreenFont;

void FontFace::InitGlyphs(const uint8_t* glyphTable, uint8_t glyphHeight) {
    glyphs = glyphTable;
    height = glyphHeight;
}
void FontFace::InitRom() {}
void FontFace::DrawText(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, const ShortString&) {}
