// Reading the pictures a scripted run writes (`shot`, `vram`): RGB pixels
// from the PNG file, and texts drawn in the program's 8 x 19 font, which
// is block 0 (the first 4864 bytes) of the shipped DORVEK.OVL.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace shot_text {

constexpr int kGlyphHeight = 19;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
        return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    }
};

inline Picture Load(const std::string& path) {
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "no picture " << path;
        return pic;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "bad picture " << path;
        return pic;
    }
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgb = std::move(rgb);
    return pic;
}

inline const std::string& Glyphs() {
    static const std::string glyphs = [] {
        std::ifstream in(std::string(DORVEK_DIST_DIR) + "/DORVEK.OVL", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.substr(0, 256 * kGlyphHeight);
    }();
    return glyphs;
}

// Whether the 8 x 19 cell at text cell (col, row) shows character c: the
// pixels of its set bits share one colour and those of its clear bits another.
inline bool ShowsChar(const Picture& pic, int col, int row, uint8_t c) {
    const int x0 = 8 * (col - 1), y0 = kGlyphHeight * (row - 1);
    if (col < 1 || row < 1 || x0 + 8 > pic.width || y0 + kGlyphHeight > pic.height) return false;
    const std::string& font = Glyphs();
    if (font.size() < 256u * kGlyphHeight) return false;
    int64_t ink = -1, paper = -1;
    for (int r = 0; r < kGlyphHeight; ++r) {
        const auto bits = static_cast<uint8_t>(font[c * kGlyphHeight + r]);
        for (int b = 0; b < 8; ++b) {
            int64_t& want = (bits & (0x80 >> b)) ? ink : paper;
            const int64_t got = pic.At(x0 + b, y0 + r);
            if (want < 0) want = got;
            if (want != got) return false;
        }
    }
    return ink < 0 || paper < 0 || ink != paper;
}

inline bool TextAt(const Picture& pic, int col, int row, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!ShowsChar(pic, col + static_cast<int>(i), row, static_cast<uint8_t>(text[i]))) {
            return false;
        }
    }
    return true;
}

// A message as the boxes write it: centred on column 40 of row `row`.
inline bool CentredAt(const Picture& pic, int row, const std::string& text) {
    return TextAt(pic, 40 - static_cast<int>(text.size() / 2), row, text);
}

// Whether `text` stands anywhere on the 19-pixel grid.
inline bool Anywhere(const Picture& pic, const std::string& text) {
    for (int row = 1; row * kGlyphHeight <= pic.height; ++row) {
        for (int col = 1; col + static_cast<int>(text.size()) - 1 <= 80; ++col) {
            if (TextAt(pic, col, row, text)) return true;
        }
    }
    return false;
}

}  // namespace shot_text
