// How one terminal cell is shown on the text screen of mode 03h: the code
// page 437 character for a Unicode character and the attribute byte for the
// cell's colours and rendition. Pure functions, no terminal state.
#pragma once

#include <cstdint>

#include "platform/devices/vga.h"

namespace loader {

// The attribute byte of mode 03h for one cell's colours. Colours are
// libvterm's: indexed (0-15 in ANSI order, 16-255 of the xterm palette) or
// RGB, or the default, which is light grey on black (07h). Colours other
// than the first 16 take the nearest of the 16 text colours; bold makes the
// foreground bright; reverse swaps foreground and background after that.
// Bit 7 blinks in mode 03h, so a bright background is shown dark, and
// `blink` sets it. A foreground that lands on the colour of its background
// although the program chose two different colours (a default and an
// explicit one count as different) takes the nearest text colour that
// differs from the background on the same side of it in lightness, so text
// never vanishes by the mapping; colours chosen alike stay alike.
// `underline` is not in the byte: the display draws it (DrawUnderlines).
struct CellColours {
    enum Kind : uint8_t { kDefault, kIndexed, kRgb };
    Kind fg_kind = kDefault, bg_kind = kDefault;
    uint8_t fg_index = 0, bg_index = 0;
    uint8_t fg_rgb[3] = {0, 0, 0}, bg_rgb[3] = {0, 0, 0};
    bool bold = false, reverse = false;
    bool blink = false, underline = false;
};
uint8_t TextAttribute(const CellColours& c);

// The text colour (0-15) nearest to an RGB colour.
uint8_t NearestTextColour(uint8_t r, uint8_t g, uint8_t b);

// The code page 437 byte that shows a Unicode character on the text screen:
// its own code, a graphic character below 20h, or a near look-alike (the
// table in cell_map.cpp, summed up in loader/README.md: the DEC line drawing
// set, heavy and rounded box lines as light ones, accented letters as their
// base letters, Greek and Cyrillic as look-alikes, typographic punctuation
// as ASCII, € as 'E'); FEh (a small box) for any other, a double-width one
// among them; blank for 0.
uint8_t ScreenCharacter(char32_t u);

// Underlines drawn into a picture of the text screen (pc::RenderMonitor's,
// 80 x 25 cells of 8 x 16 pixels): `underlined` holds one byte per cell,
// row by row, non-zero where the cell is underlined. The line is scan line
// 14 of the cell, across its 8 pixels, in the cell's foreground colour as
// the attribute in `low_memory` gives it. A blinking cell's line blinks
// with its character (the attribute's bit 7 with blinking on, during the
// adapter's dark phase). Nothing is drawn when the adapter shows no text.
void DrawUnderlines(const pc::VgaAdapter& vga, const uint8_t* low_memory, const uint8_t* underlined,
                    pc::MonitorPicture& picture);

// Rows of the same picture drawn at the size the terminal gave them:
// `line_sizes` holds one LineSize (term_grid.h) per row. A double-width row
// shows its first 40 cells, each pixel column twice, across the whole
// width; a double-height row the top or the bottom 8 scan lines of them,
// each twice, as the halves of characters twice as tall. Nothing is drawn
// when the adapter shows no text.
void DrawLineSizes(const pc::VgaAdapter& vga, const uint8_t* line_sizes,
                   pc::MonitorPicture& picture);

// What the terminal draws over the text screen: its underlines, then its
// rows' sizes (so an underline is as wide as its character).
void DrawTerminalOverlay(const pc::VgaAdapter& vga, const uint8_t* low_memory,
                         const uint8_t* underlined, const uint8_t* line_sizes,
                         pc::MonitorPicture& picture);

}  // namespace loader
