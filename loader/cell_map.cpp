#include "loader/cell_map.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <utility>
#include <vector>

#include "loader/term_grid.h"
#include "platform/base/cp437.h"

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

// Characters the code page has no code for, shown as the nearest one it
// has. The section "Characters" of loader/README.md lists the choices.
struct LookAlike {
    char32_t unicode;
    uint8_t cp437;
};
// clang-format off
constexpr LookAlike kLookAlikes[] = {
    // The DEC special graphics set as libvterm hands it over (ESC ( 0):
    // ◆ as ♦; the control pictures ␉ ␌ ␍ ␊ ␤ ␋ come from kControlPictures;
    // the scan lines 1, 3 and 7 as the middle line, 9 as the underscore,
    // which the font draws at the foot of the cell; ≠ as '#', the nearest
    // crossed '='.
    {0x25C6, 0x04}, {0x23BA, 0xC4}, {0x23BB, 0xC4}, {0x23BC, 0xC4}, {0x23BD, '_'}, {0x2260, '#'},
    // Currency: € as 'E', a letter of the same height and bars that reads
    // as the euro beside an amount; the others as their initials.
    {0x20AC, 'E'}, {0x20A4, 0x9C}, {0x20B9, 'R'}, {0x20BD, 'P'}, {0x20A9, 'W'}, {0x20BA, 'L'},
    {0x00A4, 0x0F},
    // Greek: cp437 has α ß Γ π Σ σ µ τ Φ Θ Ω δ φ ε; β is drawn as ß.
    {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x0386, 'A'}, {0x0388, 'E'}, {0x0389, 'H'},
    {0x038A, 'I'}, {0x038C, 'O'}, {0x038E, 'Y'}, {0x038F, 0xEA}, {0x0390, 'i'}, {0x03AA, 'I'},
    {0x03AB, 'Y'}, {0x03AC, 0xE0}, {0x03AD, 0xEE}, {0x03AE, 'n'}, {0x03AF, 'i'}, {0x03B0, 'u'},
    {0x03CA, 'i'}, {0x03CB, 'u'}, {0x03CC, 'o'}, {0x03CD, 'u'}, {0x03CE, 'w'},
    // Letters beside the Latin blocks of kLatinBase.
    {0x00F0, 0xEB}, {0x0218, 'S'}, {0x0219, 's'}, {0x021A, 'T'}, {0x021B, 't'}, {0x01A0, 'O'},
    {0x01A1, 'o'}, {0x01AF, 'U'}, {0x01B0, 'u'}, {0x0401, 'E'}, {0x0451, 0x89}, {0x0404, 'E'},
    {0x0454, 0xEE}, {0x0406, 'I'}, {0x0456, 'i'}, {0x0407, 'I'}, {0x0457, 0x8B}, {0x0490, 0xE2},
    {0x0491, 'r'}, {0x040E, 'Y'}, {0x045E, 'y'}, {0x0408, 'J'}, {0x0458, 'j'},
    // Punctuation: typographic quotes, dashes and marks as ASCII.
    {0x2010, '-'}, {0x2011, '-'}, {0x2012, '-'}, {0x2013, '-'}, {0x2014, '-'}, {0x2015, '-'},
    {0x2212, '-'}, {0x00AD, '-'}, {0x2043, '-'}, {0x00AF, '-'}, {0x203E, '-'}, {0x2017, '_'},
    {0x2018, '\''}, {0x2019, '\''}, {0x201A, ','}, {0x201B, '\''}, {0x201C, '"'}, {0x201D, '"'},
    {0x201E, '"'}, {0x201F, '"'}, {0x2032, '\''}, {0x2033, '"'}, {0x00B4, '\''}, {0x02CB, '`'},
    {0x00A8, '"'}, {0x00B8, ','}, {0x02C6, '^'}, {0x02DC, '~'}, {0x02D9, 0xFA}, {0x02DA, 0xF8},
    {0x2039, '<'}, {0x203A, '>'}, {0x2026, '.'}, {0x2025, '.'}, {0x2027, 0xFA}, {0x22C5, 0xFA},
    {0x2030, '%'}, {0x2044, '/'}, {0x00A6, '|'}, {0x2016, 0xBA}, {0x203B, '*'}, {0x2047, '?'},
    {0x2308, '['}, {0x2309, ']'}, {0x230A, '['}, {0x230B, ']'}, {0x27E8, '<'}, {0x27E9, '>'},
    {0x00A9, 'C'}, {0x00AE, 'R'}, {0x2122, 'T'}, {0x2116, 'N'}, {0x2103, 'C'}, {0x2113, 'l'},
    {0x212A, 'K'}, {0x212B, 0x8F}, {0xFFFD, '?'},
    // Digits raised or lowered as digits; ² is in the code page.
    {0x2070, '0'}, {0x00B9, '1'}, {0x00B3, '3'}, {0x2074, '4'}, {0x2075, '5'}, {0x2076, '6'},
    {0x2077, '7'}, {0x2078, '8'}, {0x2079, '9'}, {0x00D7, 'x'},
    // Mathematics.
    {0x2217, '*'}, {0x2215, '/'}, {0x2216, '\\'}, {0x2223, '|'}, {0x2236, ':'}, {0x223C, '~'},
    {0x2243, 0xF7}, {0x2245, 0xF7}, {0x2A7D, 0xF3}, {0x2A7E, 0xF2}, {0x226A, 0xAE}, {0x226B, 0xAF},
    {0x2211, 0xE4}, {0x220F, 0xE3}, {0x2206, 0x7F}, {0x2202, 0xEB}, {0x2208, 0xEE}, {0x2205, 0xED},
    {0x2227, '^'}, {0x2228, 'v'}, {0x222A, 'U'}, {0x222B, 0x9F}, {0x221B, 0xFB}, {0x2213, 0xF1},
    {0x2218, 0xF8},
    // Arrows: the four of the code page, also for the double and heavy
    // ones; diagonals as slashes; return and tab arrows as left and right.
    {0x21D0, 0x1B}, {0x21D1, 0x18}, {0x21D2, 0x1A}, {0x21D3, 0x19}, {0x21D4, 0x1D}, {0x21D5, 0x12},
    {0x2196, '\\'}, {0x2197, '/'}, {0x2198, '\\'}, {0x2199, '/'}, {0x21B5, 0x1B}, {0x21A9, 0x1B},
    {0x21B2, 0x1B}, {0x23CE, 0x1B}, {0x21AA, 0x1A}, {0x21B3, 0x1A}, {0x21E5, 0x1A}, {0x21E4, 0x1B},
    {0x21C4, 0x1D}, {0x21C6, 0x1D}, {0x27F5, 0x1B}, {0x27F6, 0x1A}, {0x27F7, 0x1D}, {0x27F8, 0x1B},
    {0x27F9, 0x1A}, {0x2794, 0x1A}, {0x279C, 0x1A}, {0x279D, 0x1A}, {0x279E, 0x1A}, {0x27A1, 0x1A},
    {0x2B05, 0x1B}, {0x2B06, 0x18}, {0x2B07, 0x19},
    // Triangles, as pointers of the code page; the separators of
    // prompts (private use, U+E0B0-E0B3) likewise.
    {0x25B6, 0x10}, {0x25C0, 0x11}, {0x25B8, 0x10}, {0x25C2, 0x11}, {0x25B4, 0x1E}, {0x25BE, 0x1F},
    {0x25B3, 0x1E}, {0x25BD, 0x1F}, {0x25B7, 0x10}, {0x25C1, 0x11}, {0x25B9, 0x10}, {0x25C3, 0x11},
    {0x25B5, 0x1E}, {0x25BF, 0x1F}, {0x276F, '>'}, {0x276E, '<'}, {0xE0B0, 0x10}, {0xE0B2, 0x11},
    {0xE0B1, '>'}, {0xE0B3, '<'},
    // Bullets, circles, squares, diamonds, suits, stars, checks.
    {0x25CF, 0x07}, {0x26AB, 0x07}, {0x25EF, 0x09}, {0x25E6, 0x09}, {0x25CE, 0x09}, {0x25CC, 0x09},
    {0x26AA, 0x09}, {0x25C9, 0x0A}, {0x29BF, 0x0A}, {0x2023, 0x10}, {0x25A1, 0xFE}, {0x25AA, 0xFE},
    {0x25AB, 0xFE}, {0x25FC, 0xFE}, {0x25FB, 0xFE}, {0x25FE, 0xFE}, {0x25FD, 0xFE}, {0x2610, 0xFE},
    {0x2611, 0xFB}, {0x2612, 'X'}, {0x25C7, 0x04}, {0x25C8, 0x04}, {0x2756, 0x04}, {0x22C4, 0x04},
    {0x2662, 0x04}, {0x2664, 0x06}, {0x2667, 0x05}, {0x2661, 0x03}, {0x2600, 0x0F}, {0x2669, 0x0D},
    {0x266C, 0x0E}, {0x2605, '*'}, {0x2606, '*'}, {0x2726, '*'}, {0x2727, '*'}, {0x2731, '*'},
    {0x2732, '*'}, {0x2733, '*'}, {0x2736, '*'}, {0x273B, '*'}, {0x2713, 0xFB}, {0x2714, 0xFB},
    {0x2717, 'x'}, {0x2718, 'x'}, {0x2715, 'x'}, {0x2716, 'x'}, {0x274C, 'x'},
    // Block elements: eighths to the nearest of the half and whole blocks,
    // quadrants to the half they lie in, the checkered ones as ▒.
    {0x2581, '_'}, {0x2582, '_'}, {0x2583, 0xDC}, {0x2585, 0xDC}, {0x2586, 0xDB}, {0x2587, 0xDB},
    {0x2589, 0xDB}, {0x258A, 0xDB}, {0x258B, 0xDD}, {0x258D, 0xDD}, {0x258E, 0xDD}, {0x258F, 0xDD},
    {0x2594, 0xDF}, {0x2595, 0xDE}, {0x2596, 0xDC}, {0x2597, 0xDC}, {0x2598, 0xDF}, {0x259D, 0xDF},
    {0x2599, 0xDB}, {0x259B, 0xDB}, {0x259C, 0xDB}, {0x259F, 0xDB}, {0x259A, 0xB1}, {0x259E, 0xB1},
    // Spaces of other widths as the space.
    {0x2000, ' '}, {0x2001, ' '}, {0x2002, ' '}, {0x2003, ' '}, {0x2004, ' '}, {0x2005, ' '},
    {0x2006, ' '}, {0x2007, ' '}, {0x2008, ' '}, {0x2009, ' '}, {0x200A, ' '}, {0x202F, ' '},
    {0x205F, ' '}, {0x3000, ' '},
};
// clang-format on

// Box drawing, U+2500-U+257F: cp437 has the light and double lines and
// their mixes (the codes are its own); heavy lines and light-heavy mixes
// are shown as the light form with the same arms, dashed lines as solid
// ones, arcs as corners, half lines as whole ones, diagonals as / \ X.
constexpr uint8_t kBoxDrawing[128] = {
    0xC4, 0xC4, 0xB3, 0xB3, 0xC4, 0xC4, 0xB3, 0xB3, 0xC4, 0xC4, 0xB3, 0xB3, 0xDA, 0xDA, 0xDA, 0xDA,
    0xBF, 0xBF, 0xBF, 0xBF, 0xC0, 0xC0, 0xC0, 0xC0, 0xD9, 0xD9, 0xD9, 0xD9, 0xC3, 0xC3, 0xC3, 0xC3,
    0xC3, 0xC3, 0xC3, 0xC3, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xB4, 0xC2, 0xC2, 0xC2, 0xC2,
    0xC2, 0xC2, 0xC2, 0xC2, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC1, 0xC5, 0xC5, 0xC5, 0xC5,
    0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC5, 0xC4, 0xC4, 0xB3, 0xB3,
    0xCD, 0xBA, 0xD5, 0xD6, 0xC9, 0xB8, 0xB7, 0xBB, 0xD4, 0xD3, 0xC8, 0xBE, 0xBD, 0xBC, 0xC6, 0xC7,
    0xCC, 0xB5, 0xB6, 0xB9, 0xD1, 0xD2, 0xCB, 0xCF, 0xD0, 0xCA, 0xD8, 0xD7, 0xCE, 0xDA, 0xBF, 0xD9,
    0xC0, '/',  '\\', 'X',  0xC4, 0xB3, 0xC4, 0xB3, 0xC4, 0xB3, 0xC4, 0xB3, 0xC4, 0xB3, 0xC4, 0xB3,
};

// Latin letters with marks, U+00C0-U+017F, as their base letters (the
// letters cp437 has, such as é ü Ñ, keep their own codes).
constexpr char kLatinBase[] =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy"   // U+00C0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"   // U+0100
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";  // U+0140

// Cyrillic, U+0410-U+044F: letters that look like Latin ones as those
// (А В Е К М Н О Р С Т Х), Г П Ф as the Greek letters of the code page,
// З as 3, Ч as 4, Ш Щ as W, Я as R, the rest as the first letter of their
// transliteration.
constexpr uint8_t kCyrillic[64] = {
    'A', 'B', 'B', 0xE2, 'D',  'E', 'Z', '3', 'I', 'J', 'K', 'L', 'M', 'H', 'O', 0xE3,
    'P', 'C', 'T', 'Y',  0xE8, 'X', 'C', '4', 'W', 'W', 'b', 'Y', 'b', 'E', 'U', 'R',
    'a', '6', 'b', 'r',  'd',  'e', 'z', '3', 'i', 'j', 'k', 'l', 'm', 'h', 'o', 'n',
    'p', 'c', 't', 'y',  0xED, 'x', 'c', '4', 'w', 'w', 'b', 'y', 'b', 'e', 'u', 'r',
};

// Greek, U+0391-U+03A9 and U+03B1-U+03C9: the letters of the code page,
// Δ as ⌂, Ξ as ≡, Π as π; the others as the Latin letter they look like or
// are written as. U+03A2 is unassigned.
constexpr uint8_t kGreekCapitals[25] = {
    'A',  'B', 0xE2, 0x7F, 'E', 'Z',  'H', 0xE9, 'I',  'K', 'A', 'M',  'N',
    0xF0, 'O', 0xE3, 'P',  0,   0xE4, 'T', 'Y',  0xE8, 'X', 'Y', 0xEA,
};
constexpr uint8_t kGreekSmall[25] = {
    0xE0, 0xE1, 'y',  0xEB, 0xEE, 'z',  'n',  0xE9, 'i',  'k', 'l', 0xE6, 'v',
    'x',  'o',  0xE3, 'p',  's',  0xE5, 0xE7, 'u',  0xED, 'x', 'y', 'w',
};

// The control pictures U+2400-U+2421 (␀ … ␡; the DEC set's ␉ ␌ ␍ ␊ ␋ among
// them) as the first letter of the control's name, the letter they show
// first.
constexpr char kControlPictures[] = "NSSEEEABBHLVFCSSDDDDDNSECESEFGRUSD";

std::unordered_map<char32_t, uint8_t> BuildCodes() {
    std::unordered_map<char32_t, uint8_t> codes;
    // Later entries win: ranges, then single look-alikes, then the code
    // page's own characters.
    for (char32_t u = 0; u < 128; ++u) codes[0x2500 + u] = kBoxDrawing[u];
    for (char32_t u = 0; u + 1 < sizeof kLatinBase; ++u)
        codes[0xC0 + u] = static_cast<uint8_t>(kLatinBase[u]);
    for (char32_t u = 0; u < 64; ++u) codes[0x410 + u] = kCyrillic[u];
    for (char32_t u = 0; u < 25; ++u) {
        if (kGreekCapitals[u]) codes[0x391 + u] = kGreekCapitals[u];
        codes[0x3B1 + u] = kGreekSmall[u];
    }
    for (char32_t u = 0; u + 1 < sizeof kControlPictures; ++u)
        codes[0x2400 + u] = static_cast<uint8_t>(kControlPictures[u]);
    codes[0x2423] = '_';  // ␣, the visible space
    codes[0x2424] = 'N';  // ␤, new line
    // Full-width forms of ASCII (two cells) as the ASCII character.
    for (char32_t u = 0xFF01; u <= 0xFF5E; ++u) codes[u] = static_cast<uint8_t>(u - 0xFEE0);
    for (const LookAlike& l : kLookAlikes) codes[l.unicode] = l.cp437;
    for (int i = 1; i < 256; ++i) {
        if (i != 0x20) codes[pc::kCp437ToUnicode[i]] = static_cast<uint8_t>(i);
    }
    return codes;
}

// A colour as the program chose it, before it became a text colour: the
// terminal's default foreground or background (shown as the palette's light
// grey and black), or an RGB value (the 16 indexed colours as the text
// palette shows them).
struct Chosen {
    int is_default = 0;  // 1 foreground, 2 background, 0 an RGB value
    uint8_t rgb[3] = {0, 0, 0};
    bool operator==(const Chosen& o) const {
        return is_default == o.is_default &&
               (is_default || (rgb[0] == o.rgb[0] && rgb[1] == o.rgb[1] && rgb[2] == o.rgb[2]));
    }
};

// A colour to its text colour (`fallback` for the default) and to what was
// chosen.
uint8_t PcColour(CellColours::Kind kind, uint8_t index, const uint8_t* rgb, uint8_t fallback,
                 int default_kind, Chosen& chosen) {
    uint8_t text = 0;
    chosen = Chosen{};
    switch (kind) {
        case CellColours::kDefault:
            chosen.is_default = default_kind;
            text = fallback;
            for (int k = 0; k < 3; ++k) chosen.rgb[k] = kTextRgb[text][k];
            break;
        case CellColours::kIndexed:
            if (index < 16) {
                text = static_cast<uint8_t>(kAnsiToPc[index & 7] | (index & 8));
                for (int k = 0; k < 3; ++k) chosen.rgb[k] = kTextRgb[text][k];
                return text;
            }
            // The xterm palette beyond 16: a 6 x 6 x 6 cube, then 24 greys.
            if (index < 232) {
                static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
                const int i = index - 16;
                chosen.rgb[0] = kLevels[i / 36];
                chosen.rgb[1] = kLevels[i / 6 % 6];
                chosen.rgb[2] = kLevels[i % 6];
            } else {
                chosen.rgb[0] = chosen.rgb[1] = chosen.rgb[2] =
                    static_cast<uint8_t>(8 + (index - 232) * 10);
            }
            text = NearestTextColour(chosen.rgb[0], chosen.rgb[1], chosen.rgb[2]);
            break;
        case CellColours::kRgb:
            for (int k = 0; k < 3; ++k) chosen.rgb[k] = rgb[k];
            text = NearestTextColour(rgb[0], rgb[1], rgb[2]);
            break;
    }
    return text;
}

// Lightness as the eye weighs the three components (ITU-R BT.601), 0-255000.
int Lightness(const uint8_t* rgb) {
    return 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2];
}

// How far apart two colours look when one replaces the other: differences
// of hue and saturation (the chroma components Cb and Cr) weigh three times
// a difference of lightness, so that a grey stays a grey and a red a red
// when it is made lighter or darker.
double Distance(const uint8_t* a, const uint8_t* b) {
    auto ycc = [](const uint8_t* c, double* out) {
        out[0] = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
        out[1] = 0.564 * (c[2] - out[0]);
        out[2] = 0.713 * (c[0] - out[0]);
    };
    double p[3], q[3];
    ycc(a, p);
    ycc(b, q);
    const double dy = p[0] - q[0], dcb = p[1] - q[1], dcr = p[2] - q[2];
    return dy * dy + 3 * (dcb * dcb + dcr * dcr);
}

// The text colour for a foreground that landed on its background although
// the program chose two different colours: of the colours on the chosen
// foreground's side of the background in lightness, the one that looks
// nearest to it (Distance), ties going to the one further from the
// background in lightness; any other colour when that side has none.
uint8_t ApartFrom(uint8_t bg, const uint8_t* fg_rgb, int side) {
    const int bg_light = Lightness(kTextRgb[bg]);
    int best = -1;
    double best_distance = 0;
    int best_contrast = 0;
    for (int pass = 0; pass < 2 && best < 0; ++pass) {
        for (int c = 0; c < 16; ++c) {
            if (c == bg) continue;
            const int light = Lightness(kTextRgb[c]);
            if (pass == 0 && side != 0 && (light - bg_light) * side <= 0) continue;
            const double d = Distance(fg_rgb, kTextRgb[c]);
            const int contrast = light > bg_light ? light - bg_light : bg_light - light;
            if (best < 0 || d < best_distance || (d == best_distance && contrast > best_contrast)) {
                best = c;
                best_distance = d;
                best_contrast = contrast;
            }
        }
    }
    return static_cast<uint8_t>(best);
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
    Chosen fg_chosen, bg_chosen;
    uint8_t fg = PcColour(c.fg_kind, c.fg_index, c.fg_rgb, 7, 1, fg_chosen);
    uint8_t bg = PcColour(c.bg_kind, c.bg_index, c.bg_rgb, 0, 2, bg_chosen);
    if (c.bold) fg |= 8;
    if (c.reverse) {
        std::swap(fg, bg);
        std::swap(fg_chosen, bg_chosen);
    }
    // Bit 7 blinks: the background is one of the eight dark colours. Dark
    // grey is as near light grey as black, and black is the default
    // background: a background chosen at least as light as dark grey (vim's
    // selection, colour 242) shows light grey, so that it stays visible.
    static constexpr uint8_t kDarkGrey[3] = {0x55, 0x55, 0x55};
    if (bg == 8 && bg_chosen.is_default == 0 && Lightness(bg_chosen.rgb) >= Lightness(kDarkGrey)) {
        bg = 7;
    }
    bg &= 7;
    if (fg == bg && fg_chosen != bg_chosen) {
        // What the program meant to be lighter stays lighter.
        const int difference = Lightness(fg_chosen.rgb) - Lightness(bg_chosen.rgb);
        fg = ApartFrom(bg, fg_chosen.rgb, difference > 0 ? 1 : difference < 0 ? -1 : 0);
    }
    return static_cast<uint8_t>((c.blink ? 0x80 : 0) | bg << 4 | fg);
}

uint8_t ScreenCharacter(char32_t u) {
    if (u == 0) return ' ';
    if (u >= 0x20 && u < 0x7F) return static_cast<uint8_t>(u);
    static const std::unordered_map<char32_t, uint8_t> kCodes = BuildCodes();
    auto it = kCodes.find(u);
    if (it != kCodes.end()) return it->second;
    // Braille patterns (graphs drawn in dots) as a shade as dense as their dots.
    if (u >= 0x2800 && u <= 0x28FF) {
        static constexpr uint8_t kShades[9] = {' ', 0xB0, 0xB0, 0xB1, 0xB1, 0xB1, 0xB2, 0xB2, 0xDB};
        return kShades[std::popcount(static_cast<unsigned>(u - 0x2800))];
    }
    // Anything else, a CJK or an emoji among them, as a small box, the sign
    // other terminals give a character they have no glyph for; a double-width
    // character's right half stays blank.
    return 0xFE;
}

void DrawUnderlines(const pc::VgaAdapter& vga, const uint8_t* low_memory, const uint8_t* underlined,
                    pc::MonitorPicture& picture) {
    constexpr int kColumns = 80, kRows = 25, kLine = 14;
    // Palette address source clear: the screen shows the overscan colour.
    if (!underlined || vga.graphics_mode() || !(vga.attr.index & 0x20)) return;
    if (picture.width != kColumns * 8 || picture.height != kRows * 16) return;
    // As RenderMonitor reads text memory: monochrome addressing (misc
    // output bit 0 clear) at B000h, colour at B800h, from the CRTC start,
    // in a window of 32 KiB.
    const uint32_t base = (vga.misc_output & 0x01) ? 0xB8000 : 0xB0000;
    const uint16_t start = vga.crtc.start_address();
    const bool blink_enabled = vga.attr.mode_control & 0x08;
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        if (!underlined[cell]) continue;
        const uint8_t at = low_memory[base + ((start + cell) * 2u & 0x7FFF) + 1];
        if (blink_enabled && (at & 0x80) && !vga.blink_phase()) continue;
        const uint8_t dac = pc::TextColourDac(vga, at & 0x0F);
        uint8_t* row =
            &picture.dac_index[static_cast<size_t>((cell / kColumns) * 16 + kLine) * picture.width +
                               (cell % kColumns) * 8];
        std::fill(row, row + 8, dac);
    }
}

void DrawLineSizes(const pc::VgaAdapter& vga, const uint8_t* line_sizes,
                   pc::MonitorPicture& picture) {
    constexpr int kRows = 25, kCell = 16, kWidth = 80 * 8;
    if (!line_sizes || vga.graphics_mode()) return;
    if (picture.width != kWidth || picture.height != kRows * kCell) return;
    if (std::all_of(line_sizes, line_sizes + kRows, [](uint8_t s) { return s == kSingleSize; }))
        return;
    std::vector<uint8_t> band(static_cast<std::size_t>(kCell) * kWidth);
    for (int r = 0; r < kRows; ++r) {
        const uint8_t size = line_sizes[r];
        if (size == kSingleSize || size > kDoubleHeightBottom) continue;
        uint8_t* rows = &picture.dac_index[static_cast<std::size_t>(r) * kCell * kWidth];
        std::copy_n(rows, band.size(), band.begin());
        for (int y = 0; y < kCell; ++y) {
            const int from = size == kDoubleHeightTop      ? y / 2
                             : size == kDoubleHeightBottom ? kCell / 2 + y / 2
                                                           : y;
            const uint8_t* src = &band[static_cast<std::size_t>(from) * kWidth];
            uint8_t* dest = rows + static_cast<std::size_t>(y) * kWidth;
            for (int x = 0; x < kWidth; ++x) dest[x] = src[x / 2];
        }
    }
}

void DrawTerminalOverlay(const pc::VgaAdapter& vga, const uint8_t* low_memory,
                         const uint8_t* underlined, const uint8_t* line_sizes,
                         pc::MonitorPicture& picture) {
    DrawUnderlines(vga, low_memory, underlined, picture);
    DrawLineSizes(vga, line_sizes, picture);
}

}  // namespace loader
