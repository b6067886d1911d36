#include "platform/host/picture_scale.h"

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
    // Output row y is written at out + (y - first_out_row) * pitch.
    uint32_t* out;
    int pitch, out_w;
    int first_out_row;
    PixelRect area;
    PixelShifts shifts;
    const int* columns;
    // Output rows outside the picture area are filled black.
    bool borders;
    // Only source columns [first_column, last_column) are scaled, into
    // output columns [out_first, out_last) of the area, and the black
    // beside the area is left alone; else (whole) every column of a row.
    bool whole = true;
    int first_column = 0, last_column = 0;
    int out_first = 0, out_last = 0;
};

// The source row an output row of the picture area shows.
int SourceRow(const Job& j, int y) {
    return static_cast<int>(static_cast<int64_t>(y - j.area.y) * j.height / j.area.h);
}

// Output rows [first, last) of a job.
void RunRows(const Job& j, int first, int last) {
    std::vector<uint32_t> row(static_cast<size_t>(j.width));
    // A whole factor (the default window) needs no column table.
    const int factor = j.area.w % j.width == 0 ? j.area.w / j.width : 0;
    const int from = j.whole ? 0 : j.first_column, to = j.whole ? j.width : j.last_column;
    const int out_from = j.whole ? j.area.x : j.out_first;
    const int out_to = j.whole ? j.area.x + j.area.w : j.out_last;
    int last_source = -1;
    const uint32_t* last_row = nullptr;
    for (int y = first; y < last; ++y) {
        uint32_t* line = j.out + static_cast<size_t>(y - j.first_out_row) * j.pitch;
        if (y < j.area.y || y >= j.area.y + j.area.h) {
            if (j.borders) std::fill_n(line, j.out_w, 0u);
            continue;
        }
        const int source = SourceRow(j, y);
        if (source == last_source) {
            // The row above shows the same source row: copy it.
            const int x0 = j.whole ? 0 : out_from, x1 = j.whole ? j.out_w : out_to;
            std::memcpy(line + x0, last_row + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
            continue;
        }
        const uint8_t* p = j.rgb + (static_cast<size_t>(source) * j.width + from) * 3;
        for (int x = from; x < to; ++x, p += 3)
            row[static_cast<size_t>(x)] = static_cast<uint32_t>(p[0]) << j.shifts.red |
                                          static_cast<uint32_t>(p[1]) << j.shifts.green |
                                          static_cast<uint32_t>(p[2]) << j.shifts.blue;
        if (j.whole) std::fill_n(line, j.area.x, 0u);
        if (factor == 1) {
            std::memcpy(line + out_from, row.data() + from,
                        static_cast<size_t>(to - from) * sizeof(uint32_t));
        } else if (factor == 2) {
            uint32_t* d = line + out_from;
            for (int x = from; x < to; ++x, d += 2) d[0] = d[1] = row[static_cast<size_t>(x)];
        } else {
            for (int x = out_from; x < out_to; ++x)
                line[x] = row[static_cast<size_t>(j.columns[x - j.area.x])];
        }
        if (j.whole) std::fill_n(line + out_to, j.out_w - out_to, 0u);
        last_source = source;
        last_row = line;
    }
}

// Output rows [first, last), shared among threads when they are many.
void Run(const Job& j, int first, int last) {
    const int64_t pixels =
        static_cast<int64_t>(j.whole ? j.out_w : j.out_last - j.out_first) * (last - first);
    // Asked once: the count is read from the system's files each time.
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned threads = std::min(kMostThreads, cores);
    threads = static_cast<unsigned>(std::min<int64_t>(threads, 1 + pixels / kPixelsPerThread));
    if (threads <= 1) {
        RunRows(j, first, last);
        return;
    }
    std::vector<std::thread> helpers;
    const int band = (last - first + static_cast<int>(threads) - 1) / static_cast<int>(threads);
    for (unsigned t = 1; t < threads; ++t) {
        const int from = first + static_cast<int>(t) * band;
        const int to = std::min(last, from + band);
        if (from < to) helpers.emplace_back(RunRows, std::cref(j), from, to);
    }
    RunRows(j, first, std::min(last, first + band));
    for (std::thread& h : helpers) h.join();
}

}  // namespace

PixelRect PictureArea(int width, int height) {
    int w = width, h = width * 3 / 4;
    if (h > height) {
        h = height;
        w = height * 4 / 3;
    }
    return PixelRect{(width - w) / 2, (height - h) / 2, w, h};
}

void PictureScaler::Columns(int width, int area_w) {
    if (columns_for_w_ == width && columns_for_area_ == area_w) return;
    columns_.resize(static_cast<size_t>(area_w));
    for (int x = 0; x < area_w; ++x)
        columns_[static_cast<size_t>(x)] =
            static_cast<int>(static_cast<int64_t>(x) * width / area_w);
    columns_for_w_ = width;
    columns_for_area_ = area_w;
}

void PictureScaler::Scale(const uint8_t* rgb, int width, int height, uint32_t* out,
                          int out_pitch_px, int out_w, int out_h, PixelShifts shifts) {
    PixelRect area = PictureArea(out_w, out_h);
    if (width <= 0 || height <= 0) area = PixelRect{};
    Columns(width, area.w);
    const Job job{rgb,  width,  height,          out, out_pitch_px, out_w, 0,
                  area, shifts, columns_.data(), true};
    Run(job, 0, out_h);
}

void PictureScaler::ScaleBand(const uint8_t* rgb, int width, int height, int out_w, int out_h,
                              int first, int last, uint32_t* band, int band_pitch_px,
                              PixelShifts shifts) {
    PixelRect area = PictureArea(out_w, out_h);
    if (width <= 0 || height <= 0) area = PixelRect{};
    first = std::max(first, 0);
    last = std::min(last, out_h);
    if (first >= last) return;
    Columns(width, area.w);
    const Job job{rgb,  width,  height,          band, band_pitch_px, out_w, first,
                  area, shifts, columns_.data(), true};
    Run(job, first, last);
}

PixelRect PictureScaler::OutputRect(int width, int height, PixelRect source, int out_w, int out_h) {
    const PixelRect area = PictureArea(out_w, out_h);
    const int x0 = std::max(source.x, 0), x1 = std::min(source.x + source.w, width);
    const int y0 = std::max(source.y, 0), y1 = std::min(source.y + source.h, height);
    if (width <= 0 || height <= 0 || area.w <= 0 || area.h <= 0 || x0 >= x1 || y0 >= y1)
        return PixelRect{};
    // The first output row (column) whose source row (column) is at least s.
    const auto first_output = [](int s, int size, int out_size) {
        return static_cast<int>((static_cast<int64_t>(s) * out_size + size - 1) / size);
    };
    const int from = area.y + first_output(y0, height, area.h);
    const int to = area.y + first_output(y1, height, area.h);
    const int left = area.x + first_output(x0, width, area.w);
    const int right = area.x + first_output(x1, width, area.w);
    if (from >= to || left >= right) return PixelRect{};
    return PixelRect{left, from, right - left, to - from};
}

PixelRect PictureScaler::ScaleRect(const uint8_t* rgb, int width, int height, PixelRect source,
                                   uint32_t* out, int out_pitch_px, int out_w, int out_h,
                                   PixelShifts shifts, int first_out_row) {
    const PixelRect r = OutputRect(width, height, source, out_w, out_h);
    if (r.w <= 0) return r;
    const PixelRect area = PictureArea(out_w, out_h);
    Columns(width, area.w);
    Job job{rgb,  width,  height,          out,  out_pitch_px, out_w, first_out_row,
            area, shifts, columns_.data(), false};
    job.whole = false;
    job.first_column = std::max(source.x, 0);
    job.last_column = std::min(source.x + source.w, width);
    job.out_first = r.x;
    job.out_last = r.x + r.w;
    Run(job, r.y, r.y + r.h);
    return r;
}

PixelRect PictureScaler::OutputRows(int width, int height, int first_row, int last_row, int out_w,
                                    int out_h) {
    const PixelRect area = PictureArea(out_w, out_h);
    first_row = std::max(first_row, 0);
    last_row = std::min(last_row, height);
    if (width <= 0 || height <= 0 || area.h <= 0 || first_row >= last_row) return PixelRect{};
    // From the first output row whose source row is at least first_row to
    // the first beyond.
    const auto first_output = [&](int source) {
        return area.y +
               static_cast<int>((static_cast<int64_t>(source) * area.h + height - 1) / height);
    };
    const int from = first_output(first_row), to = first_output(last_row);
    if (from >= to) return PixelRect{};
    return PixelRect{0, from, out_w, to - from};
}

PixelRect PictureScaler::ScaleRows(const uint8_t* rgb, int width, int height, int first_row,
                                   int last_row, uint32_t* out, int out_pitch_px, int out_w,
                                   int out_h, PixelShifts shifts) {
    const PixelRect rows = OutputRows(width, height, first_row, last_row, out_w, out_h);
    if (rows.h <= 0) return rows;
    const PixelRect area = PictureArea(out_w, out_h);
    Columns(width, area.w);
    const Job job{rgb,  width,  height,          out,  out_pitch_px, out_w, 0,
                  area, shifts, columns_.data(), false};
    Run(job, rows.y, rows.y + rows.h);
    return rows;
}

}  // namespace pc
