// The resource builder's work, apart from its file handling: the screen font
// derived from the 8 x 16 ROM font, the picture text format, the run-length
// encoding and the assembly of the 28 blocks of DORVEK.OVL. Header-only, so
// that the tests use the same code as the tool.
//
// Picture text format:
//     # comment lines, anywhere before the pixel rows
//     size W H
//     transparent T        (optional: the colour the screen draws it with)
//     then exactly H lines of exactly W characters 0-9, A-F (the colour index)
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/resource_layout.h"

namespace resbuild {

// Where each picture is drawn bounds its size: the largest W x H that stays
// inside the panel, button or screen it is drawn on from its drawing
// position. Block 0 is the font and has no place.
struct Place {
    const char* name;  // file name in assets/pictures without ".txt"
    uint16_t maxWidth, maxHeight;
    uint8_t transparent;  // the colour the screen draws it with
};
inline constexpr Place kPlaces[kResourceBlockCount] = {
    {"", 0, 0, 0},
    {"01-pointer", 47, 44, 15},         // pointer image, hot spot (14, 13)
    {"02-arrow", 28, 28, 0},            // arrow pointer, hot spot (3, 4)
    {"03-logo", 174, 102, 15},          // (33,308) in the logo panel (14,304)-(209,412)
    {"04-logo-line", 180, 43, 7},       // (27,367) in the same panel
    {"05-menu-two", 172, 22, 15},       // (34,433) on the button (14,424)-(209,458)
    {"06-menu-one", 172, 22, 15},       // the same place
    {"07-toggle-intro", 134, 87, 3},    // (x+6,322) in the frame (x,308)-(x+142,411)
    {"08-toggle-arrow", 134, 87, 3},    // the same
    {"09-toggle-verify", 134, 87, 3},   // the same
    {"10-reset-menu-one", 143, 22, 7},  // (161,y1+31) in (149,y1+25)-(306,y1+55)
    {"11-reset-menu-two", 146, 22, 7},  // (334,y1+31) in (325,y1+25)-(482,y1+55)
    {"12-reset-picture", 163, 78, 7},   // (159,268) left of the cancel button at x 322
    {"13-park-drive", 336, 70, 7},      // (173,129) above the message panel at y 199
    {"14-park-picture", 170, 72, 7},    // (165,261) left of the Esc button at x 335
    {"15-confirm", 155, 118, 3},        // (165,229) left of the cancel button at x 320
    {"16-help-title", 148, 75, 15},     // (37,35) in (30,30)-(332,112), left of x 185
    {"17-key-enter", 156, 59, 7},       // (x+4,y+3) on the 161 x 63 key button
    {"18-key-esc", 153, 59, 7},         // (x+7,y+3) on the same button
    {"19-error", 171, 96, 7},           // (169,221) left of the Enter button at x 340
    {"20-button-edit", 150, 65, 7},     // (267,309) on the button (267,304)-(417,374)
    {"21-button-tasks", 150, 64, 7},    // (429,310) on the button (429,304)-(579,374)
    {"22-button-help", 150, 65, 7},     // (267,393) on the button (267,388)-(417,458)
    {"23-button-exit", 150, 65, 7},     // (429,393) on the button (429,388)-(579,458)
    {"24-intro-upper", 599, 305, 7},    // (40,35) above the lower picture at y 340
    {"25-intro-lower", 599, 139, 7},    // (40,340) inside the page outline
    {"26-about-right", 289, 444, 15},   // (350,35) inside the page outline
    {"27-about-left", 604, 459, 7},     // (35,20) inside the page outline
};

constexpr std::size_t kRomFontBytes = 256 * 16;
constexpr uint16_t kMaxRun = 4095;

// The 8 x 19 screen font: each 8 x 16 glyph at rows 1 to 16 with blank rows
// 0, 17 and 18, so that lines of text keep apart; the box-drawing and block
// characters B0h-DFh instead continue their top row upwards and their bottom
// row downwards, so that frames and blocks join across cells.
inline std::vector<uint8_t> MakeScreenFont(const std::vector<uint8_t>& rom) {
    std::vector<uint8_t> font(256 * kScreenFontHeight, 0);
    for (int c = 0; c < 256; ++c) {
        const uint8_t* src = rom.data() + 16 * c;
        uint8_t* dst = font.data() + kScreenFontHeight * c;
        for (int r = 0; r < 16; ++r) dst[r + 1] = src[r];
        if (c >= 0xB0 && c <= 0xDF) {
            dst[0] = src[0];
            dst[17] = src[15];
            dst[18] = src[15];
        }
    }
    return font;
}

struct Picture {
    int width = 0, height = 0;
    int transparent = -1;         // -1: not given
    std::vector<uint8_t> pixels;  // width * height colour indices, rows from the top
};

namespace detail {
inline bool ParseNumber(const std::string& word, int low, int high, int& out) {
    if (word.empty() || word.size() > 5) return false;
    int v = 0;
    for (char ch : word) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
}
inline int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}
}  // namespace detail

// Parses a picture text. On failure returns false with a message that names
// the line.
inline bool ParsePicture(std::string_view text, Picture& out, std::string& error) {
    out = Picture{};
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0, rows = 0;
    bool haveSize = false;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (rows == 0) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string keyword, a, b, extra;
            words >> keyword >> a >> b >> extra;
            if (!haveSize) {
                if (keyword != "size" || !detail::ParseNumber(a, 1, 4095, out.width) ||
                    !detail::ParseNumber(b, 1, 4095, out.height) || !extra.empty()) {
                    return fail("bad size line \"" + line +
                                "\" (expected \"size W H\" with W and H from 1 to 4095)");
                }
                haveSize = true;
                continue;
            }
            if (keyword == "transparent") {
                int t = -1;
                if (!detail::ParseNumber(a, 0, 15, t) || !b.empty() || out.transparent >= 0) {
                    return fail("bad transparent line \"" + line +
                                "\" (expected one colour 0 to 15)");
                }
                out.transparent = t;
                continue;
            }
        } else if (rows == out.height) {
            if (line.empty()) continue;
            return fail("more pixel rows than the " + std::to_string(out.height) +
                        " of the size line");
        }
        if (static_cast<int>(line.size()) != out.width) {
            return fail("pixel row " + std::to_string(rows + 1) + " has " +
                        std::to_string(line.size()) + " characters, expected " +
                        std::to_string(out.width));
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            const int v = detail::HexDigit(line[i]);
            if (v < 0) {
                return fail("bad character '" + std::string(1, line[i]) + "' in column " +
                            std::to_string(i + 1) + " of pixel row " + std::to_string(rows + 1) +
                            " (colours are 0-9 and A-F)");
            }
            out.pixels.push_back(static_cast<uint8_t>(v));
        }
        ++rows;
    }
    if (!haveSize) return fail("no size line");
    if (rows < out.height) {
        return fail("only " + std::to_string(rows) + " of the " + std::to_string(out.height) +
                    " pixel rows");
    }
    return true;
}

// The run-length image: big-endian width and height, then for each row from
// the top its runs left to right as big-endian words colour << 12 | length,
// no run longer than 4,095 pixels and none crossing into the next row.
inline std::vector<uint8_t> EncodePicture(const Picture& p) {
    std::vector<uint8_t> out;
    auto word = [&out](unsigned v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
    };
    word(static_cast<unsigned>(p.width));
    word(static_cast<unsigned>(p.height));
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = p.pixels.data() + static_cast<std::size_t>(y) * p.width;
        int x = 0;
        while (x < p.width) {
            const uint8_t colour = row[x];
            int n = 1;
            while (x + n < p.width && row[x + n] == colour && n < kMaxRun) ++n;
            word(static_cast<unsigned>(colour) << 12 | static_cast<unsigned>(n));
            x += n;
        }
    }
    return out;
}

inline bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Assembles the 28 blocks: the font from the ROM font, blocks 1 to 27 from
// picturesDir/NN-name.txt, each encoded picture checked against its place and
// padded with zeros to its block length. On failure returns false with a
// message naming the block and the file; warnings are for the caller to show.
inline bool BuildResourceFile(const std::vector<uint8_t>& romFont, const std::string& picturesDir,
                              std::vector<uint8_t>& out, std::string& error,
                              std::vector<std::string>& warnings) {
    out.clear();
    if (romFont.size() != kRomFontBytes) {
        error = "the ROM font has " + std::to_string(romFont.size()) + " bytes, expected " +
                std::to_string(kRomFontBytes) + " (256 glyphs of 16 rows)";
        return false;
    }
    std::vector<uint8_t> font = MakeScreenFont(romFont);
    out.insert(out.end(), font.begin(), font.end());
    for (int k = 1; k < kResourceBlockCount; ++k) {
        const Place& place = kPlaces[k];
        const std::string path = picturesDir + "/" + place.name + ".txt";
        const std::string where = "block " + std::to_string(k) + " (" + path + "): ";
        std::string text;
        if (!ReadFile(path, text)) {
            error = where + "picture file missing or unreadable";
            return false;
        }
        Picture pic;
        std::string why;
        if (!ParsePicture(text, pic, why)) {
            error = where + why;
            return false;
        }
        if (pic.width > place.maxWidth || pic.height > place.maxHeight) {
            error = where + "size " + std::to_string(pic.width) + " x " +
                    std::to_string(pic.height) + " does not fit its place of at most " +
                    std::to_string(place.maxWidth) + " x " + std::to_string(place.maxHeight);
            return false;
        }
        if (pic.transparent >= 0 && pic.transparent != place.transparent) {
            warnings.push_back(where + "says transparent " + std::to_string(pic.transparent) +
                               ", but the screen draws it with " +
                               std::to_string(place.transparent));
        }
        std::vector<uint8_t> image = EncodePicture(pic);
        if (image.size() > BlockSizes[k]) {
            error = where + "encodes to " + std::to_string(image.size()) + " bytes, " +
                    std::to_string(image.size() - BlockSizes[k]) + " more than its block of " +
                    std::to_string(BlockSizes[k]) + " bytes";
            return false;
        }
        image.resize(BlockSizes[k], 0);
        out.insert(out.end(), image.begin(), image.end());
    }
    return true;
}

}  // namespace resbuild
