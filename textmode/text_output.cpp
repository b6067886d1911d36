/*
 * Writes characters and attributes straight into text-mode video memory, while scrolling goes
 * through the video BIOS. The direct writers turn a 1-based column and row into a byte offset with
 * CellOffset and then step two bytes per cell. They rely on VideoSegment and ScreenColumns
 * matching the current mode, so the video state must be read first.
 */
#include "textmode/text_output.h"

#include "platform/devices/cpu.h"
#include "textmode/video.h"

namespace {

// A text cell is the character byte followed by its attribute byte, so one
// little-endian word stores both.
void PutCell(uint16_t ofs, uint8_t ch, uint8_t attr) {
    pc::SetMemW(VideoSegment, ofs, static_cast<uint16_t>(ch | attr << 8));
}

uint16_t RowBytes() {
    return static_cast<uint16_t>(ScreenColumns * 2);
}

}  // namespace

void WriteText(uint8_t col, uint8_t row, uint8_t attr, const ShortString& s) {
    uint16_t ofs = CellOffset(col, row);
    // ShortString characters are indexed from 1, so the loop includes s.Size() itself; an empty
    // string writes nothing.
    for (std::size_t i = 1; i <= s.Size(); ++i) {
        PutCell(ofs, s[i], attr);
        ofs = static_cast<uint16_t>(ofs + 2);
    }
}

// Each '@' takes no cell and gives markAttr to just the next character: "a@bc" fills three cells,
// with only b marked. "@@" shows one marked '@'.
void WriteMarkedText(uint8_t col, uint8_t row, uint8_t attr, uint8_t markAttr,
                     const ShortString& s) {
    uint16_t ofs = CellOffset(col, row);
    std::size_t i = 1;
    const std::size_t n = s.Size();
    while (i <= n) {
        uint8_t ch = s[i];
        uint8_t use = attr;
        if (ch == '@') {
            // A marker with nothing after it shows nothing.
            if (i == n) break;
            ++i;
            ch = s[i];
            use = markAttr;
        }
        PutCell(ofs, ch, use);
        ofs = static_cast<uint16_t>(ofs + 2);
        ++i;
    }
}

void ScrollText(uint8_t col, uint8_t row, uint8_t width, uint8_t height, uint8_t attr,
                uint8_t lines) {
    pc::Registers r;
    // Int 10h functions 06h (up) and 07h (down) take the window's corners as
    // 0-based row and column; AL = 0 blanks the whole window.
    if (lines < 128) {
        r.set_ah(0x06);
        r.set_al(lines);
    } else {
        r.set_ah(0x07);
        r.set_al(static_cast<uint8_t>(256 - lines));
    }
    r.set_ch(static_cast<uint8_t>(row - 1));
    r.set_cl(static_cast<uint8_t>(col - 1));
    // The last row is inclusive and 0-based, hence minus 2: row 3 with height 5 covers BIOS rows 2
    // to 6.
    r.set_dh(static_cast<uint8_t>(row + height - 2));
    r.set_dl(static_cast<uint8_t>(col + width - 2));
    r.set_bh(attr);
    pc::Intr(0x10, r);
}

void SetTextAttr(uint8_t col, uint8_t row, uint8_t width, uint8_t height, uint8_t attr) {
    uint16_t line = CellOffset(col, row);
    for (uint8_t y = 0; y < height; ++y) {
        uint16_t ofs = line;
        for (uint8_t x = 0; x < width; ++x) {
            // The attribute is the odd byte of a cell, so the characters on screen stay as they
            // are.
            pc::SetMemB(VideoSegment, static_cast<uint16_t>(ofs + 1), attr);
            ofs = static_cast<uint16_t>(ofs + 2);
        }
        line = static_cast<uint16_t>(line + RowBytes());
    }
}

void FillTextWindow(uint8_t col, uint8_t row, uint8_t width, uint8_t height, uint8_t attr,
                    uint8_t ch) {
    uint16_t line = CellOffset(col, row);
    for (uint8_t y = 0; y < height; ++y) {
        uint16_t ofs = line;
        for (uint8_t x = 0; x < width; ++x) {
            PutCell(ofs, ch, attr);
            ofs = static_cast<uint16_t>(ofs + 2);
        }
        line = static_cast<uint16_t>(line + RowBytes());
    }
}
