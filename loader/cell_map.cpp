#include "loader/cell_map.h"

#include <unordered_map>

#include "platform/cp437.h"

namespace loader {

namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, light grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 text colours of the standard palette, in PC order.
constexpr uint8_t kTextRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Characters the code page has no code for, shown as the nearest one it has.
struct LookAlike {
    char32_t unicode;
    uint8_t cp437;
};
constexpr LookAlike kLookAlikes[] = {
    {0x256D, 0xDA}, {0x256E, 0xBF}, {0x256F, 0xD9}, {0x2570, 0xC0},  // rounded corners
    {0x2501, 0xC4}, {0x2503, 0xB3}, {0x250F, 0xDA}, {0x2513, 0xBF},  // heavy lines
    {0x2517, 0xC0}, {0x251B, 0xD9}, {0x2523, 0xC3}, {0x252B, 0xB4}, {0x2533, 0xC2}, {0x253B, 0xC1},
    {0x254B, 0xC5}, {0x2574, 0xC4}, {0x2576, 0xC4}, {0x2575, 0xB3}, {0x2577, 0xB3}, {0x2010, '-'},
    {0x2011, '-'},  {0x2012, '-'},  {0x2013, '-'},  {0x2014, '-'},  {0x2212, '-'},  {0x2018, '\''},
    {0x2019, '\''}, {0x201A, ','},  {0x201C, '"'},  {0x201D, '"'},  {0x201E, '"'},  {0x2026, '.'},
    {0x00B4, '\''}, {0x2039, '<'},  {0x203A, '>'},  {0x00D7, 'x'},  {0x2713, 0xFB}, {0x25CF, 0x07},
    {0x25B6, 0x10}, {0x25C0, 0x11},
};

uint8_t PcColour(CellColours::Kind kind, uint8_t index, const uint8_t* rgb, uint8_t fallback) {
    switch (kind) {
        case CellColours::kDefault:
            return fallback;
        case CellColours::kIndexed:
            if (index < 16) return static_cast<uint8_t>(kAnsiToPc[index & 7] | (index & 8));
            break;
        case CellColours::kRgb:
            return NearestTextColour(rgb[0], rgb[1], rgb[2]);
    }
    // The xterm palette beyond 16: a 6 x 6 x 6 cube, then 24 greys.
    uint8_t r, g, b;
    if (index < 232) {
        static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
        int i = index - 16;
        r = kLevels[i / 36];
        g = kLevels[i / 6 % 6];
        b = kLevels[i % 6];
    } else {
        r = g = b = static_cast<uint8_t>(8 + (index - 232) * 10);
    }
    return NearestTextColour(r, g, b);
}

}  // namespace

uint8_t NearestTextColour(uint8_t r, uint8_t g, uint8_t b) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = r - kTextRgb[i][0], dg = g - kTextRgb[i][1], db = b - kTextRgb[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

uint8_t TextAttribute(const CellColours& c) {
    uint8_t fg = PcColour(c.fg_kind, c.fg_index, c.fg_rgb, 7);
    uint8_t bg = PcColour(c.bg_kind, c.bg_index, c.bg_rgb, 0);
    if (c.bold) fg |= 8;
    if (c.reverse) {
        uint8_t t = fg;
        fg = bg;
        bg = t;
    }
    return static_cast<uint8_t>((bg & 7) << 4 | fg);
}

uint8_t ScreenCharacter(char32_t u) {
    if (u == 0) return ' ';
    if (u >= 0x20 && u < 0x7F) return static_cast<uint8_t>(u);
    static const std::unordered_map<char32_t, uint8_t> kCodes = [] {
        std::unordered_map<char32_t, uint8_t> codes;
        for (const LookAlike& l : kLookAlikes) codes[l.unicode] = l.cp437;
        for (int i = 1; i < 256; ++i) {
            if (i != 0x20) codes[pc::kCp437ToUnicode[i]] = static_cast<uint8_t>(i);
        }
        return codes;
    }();
    auto it = kCodes.find(u);
    return it == kCodes.end() ? '?' : it->second;
}

}  // namespace loader
