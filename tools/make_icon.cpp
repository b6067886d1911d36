// Draws the program's icon from one of its own pictures: the picture through
// the menu palette, scaled down by averaging into a square, its transparent
// colour see-through, written as an RGBA PNG.
//
//   make_icon PICTURE.txt SIZE OUT.png
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/palette.h"
#include "tools/resource_builder.h"

namespace {

// Expects size * size * 4 bytes in rgba, rows from the top, each pixel as red, green, blue, alpha.
bool WritePng(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in any later png call
    // lands in this cleanup. The null test comes first because png_jmpbuf needs a valid png.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * size * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so a full disk may show only here.
    return std::fclose(f) == 0;
}

// Each icon pixel averages the picture pixels under it, with their coverage,
// so that thin lines stay visible as lighter strokes.
std::vector<uint8_t> Scale(const resbuild::Picture& p, int size) {
    std::vector<uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
    const int longest = p.width > p.height ? p.width : p.height;
    const double step = static_cast<double>(longest) / size;  // picture pixels per icon pixel
    // The longer side fills the icon and the shorter one is centred. A 174 x 102 picture at size
    // 32 has step 5.4375, left 0 and top 36.
    const double left = (size * step - p.width) / 2, top = (size * step - p.height) / 2;
    for (int ty = 0; ty < size; ++ty) {
        for (int tx = 0; tx < size; ++tx) {
            double sum[4] = {0, 0, 0, 0}, area = 0;
            const double x0 = tx * step - left, y0 = ty * step - top;
            for (int sy = static_cast<int>(y0); sy < y0 + step; ++sy) {
                for (int sx = static_cast<int>(x0); sx < x0 + step; ++sx) {
                    // Width of the overlap between picture column sx and this icon pixel. With x0
                    // = 5.4375 and step 5.4375, column 5 counts 0.5625 and column 10 counts 0.875.
                    const double wx = std::min(sx + 1.0, x0 + step) - std::max<double>(sx, x0);
                    const double wy = std::min(sy + 1.0, y0 + step) - std::max<double>(sy, y0);
                    if (wx <= 0 || wy <= 0) continue;
                    area += wx * wy;
                    // Tested after area has grown, so the margins beside the picture lower the
                    // alpha.
                    if (sx < 0 || sy < 0 || sx >= p.width || sy >= p.height) continue;
                    const uint8_t c = p.pixels[static_cast<std::size_t>(sy) * p.width + sx];
                    // Without a transparent line the value is -1, which no pixel equals, so the
                    // whole picture is opaque.
                    if (c == p.transparent) continue;
                    for (int k = 0; k < 3; ++k) sum[k] += wx * wy * MenuPalette[c][k] * 255.0 / 63;
                    sum[3] += wx * wy;
                }
            }
            uint8_t* out = &rgba[(static_cast<std::size_t>(ty) * size + tx) * 4];
            if (sum[3] <= 0) continue;
            // Divided by the opaque coverage, not by area, because PNG colours are not
            // premultiplied by alpha. A pixel one quarter covered keeps its full colour and gets
            // alpha 64.
            for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(std::lround(sum[k] / sum[3]));
            out[3] = static_cast<uint8_t>(std::lround(255.0 * sum[3] / area));
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icon PICTURE.txt SIZE OUT.png\n");
        return 2;
    }
    std::string text, error;
    resbuild::Picture picture;
    if (!resbuild::ReadFile(argv[1], text) || !resbuild::ParsePicture(text, picture, error)) {
        // ReadFile leaves error empty, while ParsePicture fills it on failure, which tells the two
        // apart.
        std::fprintf(stderr, "make_icon: %s: %s\n", argv[1],
                     error.empty() ? "cannot read" : error.c_str());
        return 1;
    }
    const int size = std::atoi(argv[2]);
    // atoi gives 0 for a word that is not a number, so this range rejects it too, before Scale
    // divides by size.
    if (size < 16 || size > 512) {
        std::fprintf(stderr, "make_icon: the size %s is not from 16 to 512\n", argv[2]);
        return 1;
    }
    if (!WritePng(argv[3], size, Scale(picture, size))) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
