#include "graphics/font.h"

#include "graphics/draw.h"
#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"

FontFace ScreenFont;

void FontFace::InitGlyphs(const uint8_t* glyphTable, uint8_t glyphHeight) {
    glyphs = glyphTable;
    height = glyphHeight;
}

void FontFace::InitRom() {
    pc::Registers r;
    r.ax = 0x1130;  // int 10h function 11h subfunction 30h: font information
    r.bx = 0x0600;  // BH = 06h: the 8 x 16 ROM font
    pc::Intr(0x10, r);
    glyphs = pc::LowPtr(r.es, r.bp);
    height = r.cl();
}

void FontFace::DrawText(uint8_t col, uint8_t row, uint8_t paper, uint8_t ink, uint8_t markInk,
                        const ShortString& text) {
    // No glyph table yet: nothing to draw from.
    if (glyphs == nullptr) return;
    const uint16_t y = static_cast<uint16_t>(static_cast<uint8_t>(row - 1) * height);
    const uint16_t x = static_cast<uint16_t>(static_cast<uint8_t>(col - 1) * 8);
    uint16_t ofs = static_cast<uint16_t>(y * 80 + x / 8);

    // Write mode 2 spreads a colour over the four planes under the bit mask;
    // read mode 1 with colour don't care 0 makes every read return FFh while
    // it loads the latches, so each write is a read-modify-write.
    SetGraphicsReg(kGcMode, 0x0A);
    SetGraphicsReg(kGcDataRotate, RasterOp);
    SetGraphicsReg(kGcColourDontCare, 0x00);
    const std::size_t n = text.Size();
    for (std::size_t i = 1; i <= n; ++i) {
        uint8_t c = text[i];
        uint8_t colour = ink;
        if (c == '@') {
            if (++i > n) break;
            c = text[i];
            colour = markInk;
        }
        const uint8_t* glyph = glyphs + static_cast<std::size_t>(c) * height;
        uint16_t line = ofs;
        for (unsigned r = 0; r < height; ++r) {
            const uint8_t g = glyph[r];
            SetGraphicsReg(kGcBitMask, g);
            (void)pc::MemB(kVideoSeg, line);
            pc::SetMemB(kVideoSeg, line, colour);
            SetGraphicsReg(kGcBitMask, static_cast<uint8_t>(~g));
            (void)pc::MemB(kVideoSeg, line);
            pc::SetMemB(kVideoSeg, line, paper);
            line = static_cast<uint16_t>(line + 80);
        }
        ofs = static_cast<uint16_t>(ofs + 1);
    }
    SetGraphicsReg(kGcBitMask, 0xFF);
    SetGraphicsReg(kGcMode, 0x00);
    SetGraphicsReg(kGcDataRotate, 0x00);
    SetGraphicsReg(kGcColourDontCare, 0x0F);
}
