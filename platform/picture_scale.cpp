/*
 * Stretches an RGB picture over the largest centred 4:3 area of a 32-bit pixel buffer and paints
 * the rest black, copying source pixels without blending. The scaler works out that area and a
 * table of source columns, then packs them with both buffers into one job that the row loop only
 * reads. A large output is cut into bands of rows for several threads, which write separate rows
 * and so need no lock. The call returns after the last band is done.
 */
#include "platform/picture_scale.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace pc {

namespace {

// Output pixels from which the work is shared among threads: a window's
// first picture touches every page of a new framebuffer, which costs more
// than the scaling itself.
constexpr int64_t kPixelsPerThread = 300000;
constexpr unsigned kMostThreads = 4;

struct Job {
    const uint8_t* rgb;
    int width, height;
    uint32_t* out;
    // The pitch counts pixels, not bytes, and may exceed out_w; pixels past out_w are left alone.
    int pitch, out_w;
    PixelRect area;
    PixelShifts shifts;
    const int* columns;
};

// Output rows [first, last) of a job.
void ScaleRows(const Job& j, int first, int last) {
    std::vector<uint32_t> row(static_cast<size_t>(j.width));
    int last_source = -1;
    const uint32_t* last_row = nullptr;
    for (int y = first; y < last; ++y) {
        uint32_t* line = j.out + static_cast<size_t>(y) * j.pitch;
        if (y < j.area.y || y >= j.area.y + j.area.h) {
            std::fill_n(line, j.out_w, 0u);
            continue;
        }
        // 400 source rows on 480 output rows: y 0 and 1 both give row 0, y 2 gives 800 / 480 = 1.
        const int source =
            static_cast<int>(static_cast<int64_t>(y - j.area.y) * j.height / j.area.h);
        if (source == last_source) {
            // The row above shows the same source row: copy it whole.
            std::memcpy(line, last_row, static_cast<size_t>(j.out_w) * sizeof(uint32_t));
            continue;
        }
        const uint8_t* p = j.rgb + static_cast<size_t>(source) * j.width * 3;
        for (int x = 0; x < j.width; ++x, p += 3)
            row[static_cast<size_t>(x)] = static_cast<uint32_t>(p[0]) << j.shifts.red |
                                          static_cast<uint32_t>(p[1]) << j.shifts.green |
                                          static_cast<uint32_t>(p[2]) << j.shifts.blue;
        std::fill_n(line, j.area.x, 0u);
        uint32_t* d = line + j.area.x;
        for (int x = 0; x < j.area.w; ++x) d[x] = row[static_cast<size_t>(j.columns[x])];
        std::fill_n(d + j.area.w, j.out_w - j.area.x - j.area.w, 0u);
        last_source = source;
        last_row = line;
    }
}

}  // namespace

// A 1920 x 1080 output would need 1440 rows at full width, so the height decides: 1440 x 1080 at x
// 240.
PixelRect PictureArea(int width, int height) {
    int w = width, h = width * 3 / 4;
    if (h > height) {
        h = height;
        w = height * 4 / 3;
    }
    return PixelRect{(width - w) / 2, (height - h) / 2, w, h};
}

void PictureScaler::Scale(const uint8_t* rgb, int width, int height, uint32_t* out,
                          int out_pitch_px, int out_w, int out_h, PixelShifts shifts) {
    PixelRect area = PictureArea(out_w, out_h);
    // An empty area makes the row loop paint black and skip the divisions by its height.
    if (width <= 0 || height <= 0) area = PixelRect{};
    // The table depends on these two widths alone, so it is kept between pictures.
    if (columns_for_w_ != width || columns_for_area_ != area.w) {
        columns_.resize(static_cast<size_t>(area.w));
        for (int x = 0; x < area.w; ++x)
            columns_[static_cast<size_t>(x)] =
                static_cast<int>(static_cast<int64_t>(x) * width / area.w);
        columns_for_w_ = width;
        columns_for_area_ = area.w;
    }
    const Job job{rgb, width, height, out, out_pitch_px, out_w, area, shifts, columns_.data()};
    const int64_t pixels = static_cast<int64_t>(out_w) * out_h;
    unsigned threads = std::min(kMostThreads, std::max(1u, std::thread::hardware_concurrency()));
    // 640 x 480 is 307200 pixels and gets at most 2 threads.
    threads = static_cast<unsigned>(std::min<int64_t>(threads, 1 + pixels / kPixelsPerThread));
    if (threads <= 1) {
        ScaleRows(job, 0, out_h);
        return;
    }
    std::vector<std::thread> helpers;
    // Rounded up so that the bands cover the last rows; the final band may be shorter.
    const int band = (out_h + static_cast<int>(threads) - 1) / static_cast<int>(threads);
    for (unsigned t = 1; t < threads; ++t) {
        const int first = static_cast<int>(t) * band;
        const int last = std::min(out_h, first + band);
        if (first < last) helpers.emplace_back(ScaleRows, std::cref(job), first, last);
    }
    ScaleRows(job, 0, std::min(out_h, band));
    // The helpers hold a reference to the local job, so they must end before it does.
    for (std::thread& h : helpers) h.join();
}

}  // namespace pc
