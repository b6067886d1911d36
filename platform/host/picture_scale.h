// Scaling the monitor's picture into a window's own pixels, for a window that
// draws in software: nearest source pixel, in a 4:3 place in the middle of
// the output, black around it.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle in the middle of an output of `width` x `height`:
// the picture stays whole in any window size and in full screen.
PixelRect PictureArea(int width, int height);

// A 32-bit pixel layout: where red, green and blue stand.
struct PixelShifts {
    int red = 16, green = 8, blue = 0;
};

// Scales pictures of RGB triplets into 32-bit output pixels. Output pixel
// (x, y) of the picture area shows source pixel (x * width / area.w,
// y * height / area.h); the rest of the output is black.
class PictureScaler {
  public:
    // Scales the whole picture, the black around it included.
    void Scale(const uint8_t* rgb, int width, int height, uint32_t* out, int out_pitch_px,
               int out_w, int out_h, PixelShifts shifts);
    // Scales only source rows [first_row, last_row) into an output that
    // already shows the rest of the picture at the same sizes; returns the
    // output rows written (the whole width), empty when none.
    PixelRect ScaleRows(const uint8_t* rgb, int width, int height, int first_row, int last_row,
                        uint32_t* out, int out_pitch_px, int out_w, int out_h, PixelShifts shifts);
    // Output rows [first, last) of the whole scaled picture (the black around
    // it included) into `band`, which holds only those rows: output row
    // `first` at its start.
    void ScaleBand(const uint8_t* rgb, int width, int height, int out_w, int out_h, int first,
                   int last, uint32_t* band, int band_pitch_px, PixelShifts shifts);
    // The output rows (the whole width) that show source rows [first_row,
    // last_row); empty when none.
    static PixelRect OutputRows(int width, int height, int first_row, int last_row, int out_w,
                                int out_h);

    // Scales only the source rectangle `source` into an output that already
    // shows the rest of the picture at the same sizes; returns the output
    // pixels written (OutputRect), empty when none. `out` holds output rows
    // from `first_out_row` on: output row y at out + (y - first_out_row) *
    // out_pitch_px.
    PixelRect ScaleRect(const uint8_t* rgb, int width, int height, PixelRect source, uint32_t* out,
                        int out_pitch_px, int out_w, int out_h, PixelShifts shifts,
                        int first_out_row = 0);
    // The output pixels that show the source rectangle `source`; empty when
    // none.
    static PixelRect OutputRect(int width, int height, PixelRect source, int out_w, int out_h);

  private:
    void Columns(int width, int area_w);

    std::vector<int> columns_;  // the source column of each output column
    int columns_for_w_ = -1, columns_for_area_ = -1;
};

}  // namespace pc
