// Scaling the monitor's picture into a window's framebuffer: every output
// pixel against the nearest-pixel rule, at whole and broken factors, in
// windows wider and taller than 4:3, and with the work shared among threads.
#include "platform/host/picture_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A picture in which every pixel differs from its neighbours.
std::vector<uint8_t> Pattern(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x * 7 + y * 13);
        }
    return rgb;
}

struct Case {
    int src_w, src_h, out_w, out_h;
};

TEST(PictureScale, EveryPixelShowsItsNearestSourcePixelOrBlack) {
    const Case cases[] = {
        {640, 480, 1280, 960},   // the default window: whole factor 2
        {640, 400, 1280, 960},   // a text picture stretched over 480 lines
        {640, 480, 640, 480},    // factor 1
        {640, 480, 1920, 1080},  // full screen: bars left and right
        {640, 480, 1000, 1200},  // a tall window: bars above and below
        {640, 480, 2560, 1920},  // large enough to be shared among threads
        {640, 480, 997, 613},    // odd sizes
        {640, 480, 3, 1},        // tiny
    };
    const pc::PixelShifts shifts{0, 8, 16};  // red lowest, as some visuals have it
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.out_w << " x " << c.out_h << " from " << c.src_w << " x " << c.src_h);
        const std::vector<uint8_t> rgb = Pattern(c.src_w, c.src_h);
        const int pitch = c.out_w + 5;  // rows padded, as framebuffers may be
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * c.out_h, 0xDEADBEEF);
        pc::PictureScaler scaler;
        scaler.Scale(rgb.data(), c.src_w, c.src_h, out.data(), pitch, c.out_w, c.out_h, shifts);
        const pc::PixelRect a = pc::PictureArea(c.out_w, c.out_h);
        int wrong = 0;
        for (int y = 0; y < c.out_h && wrong < 5; ++y)
            for (int x = 0; x < pitch && wrong < 5; ++x) {
                const uint32_t got = out[static_cast<size_t>(y) * pitch + x];
                uint32_t want = 0;
                if (x >= c.out_w) {
                    want = 0xDEADBEEF;  // the padding is not the picture's
                } else if (x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h) {
                    const int sx = (x - a.x) * c.src_w / a.w, sy = (y - a.y) * c.src_h / a.h;
                    const uint8_t* p = &rgb[(static_cast<size_t>(sy) * c.src_w + sx) * 3];
                    want = p[0] | p[1] << 8 | p[2] << 16;
                }
                if (got != want) {
                    ++wrong;
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got
                                  << " instead of " << want;
                }
            }
    }
}

TEST(PictureScale, PictureAreaIsTheLargestCentredFourByThree) {
    const struct {
        int w, h;
        pc::PixelRect want;
    } cases[] = {
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {1000, 1200, {0, 225, 1000, 750}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const pc::PixelRect r = pc::PictureArea(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << " x " << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << " x " << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << " x " << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << " x " << c.h;
    }
}

// A scaler that served one window size serves the next correctly (a resize).
TEST(PictureScale, ANewSizeAfterAnotherIsScaledAfresh) {
    const std::vector<uint8_t> rgb = Pattern(640, 480);
    pc::PictureScaler scaler;
    std::vector<uint32_t> big(1280 * 960), small(320 * 240);
    scaler.Scale(rgb.data(), 640, 480, big.data(), 1280, 1280, 960, {});
    scaler.Scale(rgb.data(), 640, 480, small.data(), 320, 320, 240, {});
    // Output (x, y) of the small one shows source (2x, 2y).
    for (int y = 0; y < 240; y += 37)
        for (int x = 0; x < 320; x += 29) {
            const uint8_t* p = &rgb[(static_cast<size_t>(2 * y) * 640 + 2 * x) * 3];
            EXPECT_EQ(small[static_cast<size_t>(y) * 320 + x],
                      static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
        }
}

}  // namespace

namespace {

// Rows scaled into an output that shows an older picture leave it exactly as
// a whole scale of the new picture, and name the output rows they wrote.
TEST(PictureScale, ChangedRowsScaledOverTheOldPictureGiveTheNewOne) {
    const Case cases[] = {{640, 480, 1280, 960},
                          {640, 400, 1280, 960},
                          {640, 480, 1920, 1080},
                          {640, 480, 997, 613},
                          {640, 480, 2560, 1920}};
    const struct {
        int first, last;
    } bands[] = {{100, 120}, {0, 1}, {479, 480}, {0, 480}, {37, 38}};
    for (const Case& c : cases) {
        for (const auto& band : bands) {
            const int first = std::min(band.first, c.src_h - 1);
            const int last = std::min(band.last, c.src_h);
            SCOPED_TRACE(testing::Message()
                         << c.out_w << " x " << c.out_h << " from " << c.src_w << " x " << c.src_h
                         << ", rows " << first << "-" << last);
            const std::vector<uint8_t> old_rgb = Pattern(c.src_w, c.src_h);
            std::vector<uint8_t> new_rgb = old_rgb;
            for (int y = first; y < last; ++y)
                for (int x = 0; x < c.src_w * 3; ++x)
                    new_rgb[static_cast<size_t>(y) * c.src_w * 3 + x] ^= 0x5A;
            const size_t n = static_cast<size_t>(c.out_w) * c.out_h;
            std::vector<uint32_t> partial(n), whole(n);
            pc::PictureScaler a, b;
            a.Scale(old_rgb.data(), c.src_w, c.src_h, partial.data(), c.out_w, c.out_w, c.out_h,
                    {});
            const pc::PixelRect r = a.ScaleRows(new_rgb.data(), c.src_w, c.src_h, first, last,
                                                partial.data(), c.out_w, c.out_w, c.out_h, {});
            b.Scale(new_rgb.data(), c.src_w, c.src_h, whole.data(), c.out_w, c.out_w, c.out_h, {});
            EXPECT_TRUE(partial == whole);
            // Every output row that differs from the old picture lies in r.
            std::vector<uint32_t> before(n);
            b.Scale(old_rgb.data(), c.src_w, c.src_h, before.data(), c.out_w, c.out_w, c.out_h, {});
            for (int y = 0; y < c.out_h; ++y) {
                const bool differs = !std::equal(&whole[static_cast<size_t>(y) * c.out_w],
                                                 &whole[static_cast<size_t>(y + 1) * c.out_w],
                                                 &before[static_cast<size_t>(y) * c.out_w]);
                if (differs) {
                    ASSERT_GE(y, r.y);
                    ASSERT_LT(y, r.y + r.h);
                }
            }
            EXPECT_EQ(r.x, 0);
            EXPECT_EQ(r.w, c.out_w);
        }
    }
}

// A rectangle scaled over the old picture leaves the output exactly as a
// whole scale of the new one and writes nothing outside the output
// rectangle it names.
TEST(PictureScale, AChangedRectangleScaledOverTheOldPictureGivesTheNewOne) {
    const Case cases[] = {{640, 400, 1280, 960},
                          {640, 480, 640, 480},
                          {640, 400, 1920, 1080},
                          {640, 400, 997, 613},
                          {640, 480, 2560, 1920}};
    const pc::PixelRect rects[] = {
        {8, 16, 16, 16}, {0, 0, 1, 1}, {632, 384, 8, 16}, {0, 0, 640, 400}, {37, 51, 301, 3}};
    for (const Case& c : cases) {
        for (const pc::PixelRect& rect : rects) {
            SCOPED_TRACE(testing::Message()
                         << c.out_w << " x " << c.out_h << " from " << c.src_w << " x " << c.src_h
                         << ", " << rect.w << " x " << rect.h << " at " << rect.x << "," << rect.y);
            const std::vector<uint8_t> old_rgb = Pattern(c.src_w, c.src_h);
            std::vector<uint8_t> new_rgb = old_rgb;
            for (int y = rect.y; y < std::min(rect.y + rect.h, c.src_h); ++y)
                for (int x = rect.x; x < std::min(rect.x + rect.w, c.src_w); ++x)
                    for (int k = 0; k < 3; ++k)
                        new_rgb[(static_cast<size_t>(y) * c.src_w + x) * 3 + k] ^= 0xA5;
            const size_t n = static_cast<size_t>(c.out_w) * c.out_h;
            std::vector<uint32_t> partial(n), whole(n), before(n);
            pc::PictureScaler a, b;
            a.Scale(old_rgb.data(), c.src_w, c.src_h, partial.data(), c.out_w, c.out_w, c.out_h,
                    {});
            before = partial;
            const pc::PixelRect r = a.ScaleRect(new_rgb.data(), c.src_w, c.src_h, rect,
                                                partial.data(), c.out_w, c.out_w, c.out_h, {});
            b.Scale(new_rgb.data(), c.src_w, c.src_h, whole.data(), c.out_w, c.out_w, c.out_h, {});
            EXPECT_TRUE(partial == whole);
            for (int y = 0; y < c.out_h; ++y)
                for (int x = 0; x < c.out_w; ++x) {
                    const size_t i = static_cast<size_t>(y) * c.out_w + x;
                    if (partial[i] == before[i]) continue;
                    ASSERT_TRUE(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
                        << "pixel " << x << "," << y << " written outside the rectangle named";
                }
            // The same rectangle into a buffer that holds only its rows (as
            // the window's bands on X11 do) gives the same pixels.
            const pc::PixelRect expected =
                pc::PictureScaler::OutputRect(c.src_w, c.src_h, rect, c.out_w, c.out_h);
            EXPECT_EQ(expected.x, r.x);
            EXPECT_EQ(expected.y, r.y);
            EXPECT_EQ(expected.w, r.w);
            EXPECT_EQ(expected.h, r.h);
            const int pitch = c.out_w + 5;
            std::vector<uint32_t> band(static_cast<size_t>(pitch) * std::max(r.h, 1));
            pc::PictureScaler banded;
            banded.ScaleRect(new_rgb.data(), c.src_w, c.src_h, rect, band.data(), pitch, c.out_w,
                             c.out_h, {}, r.y);
            int wrong = 0;
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x)
                    wrong += band[static_cast<size_t>(y - r.y) * pitch + x] !=
                             whole[static_cast<size_t>(y) * c.out_w + x];
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace

namespace {

// A picture scaled band by band into a buffer that holds one band (as the
// window's bands on X11 are) gives, row for row, the whole scale: the black
// around the picture included, whatever the band's height.
TEST(PictureScale, BandsOfAnyHeightGiveTheWholePicture) {
    const Case cases[] = {{640, 480, 1280, 960},
                          {640, 400, 1280, 960},
                          {640, 480, 1000, 1200},
                          {640, 480, 997, 613},
                          {640, 480, 2560, 1920}};
    const int heights[] = {1, 7, 136, 409, 5000};
    for (const Case& c : cases) {
        const std::vector<uint8_t> rgb = Pattern(c.src_w, c.src_h);
        std::vector<uint32_t> whole(static_cast<size_t>(c.out_w) * c.out_h);
        pc::PictureScaler reference;
        reference.Scale(rgb.data(), c.src_w, c.src_h, whole.data(), c.out_w, c.out_w, c.out_h, {});
        for (int rows : heights) {
            SCOPED_TRACE(testing::Message() << c.out_w << " x " << c.out_h << " from " << c.src_w
                                            << " x " << c.src_h << ", bands of " << rows);
            const int pitch = c.out_w + 3;
            std::vector<uint32_t> band(static_cast<size_t>(pitch) * rows);
            pc::PictureScaler scaler;
            int wrong = 0;
            for (int y0 = 0; y0 < c.out_h && wrong < 3; y0 += rows) {
                std::fill(band.begin(), band.end(), 0xDEADBEEF);
                const int y1 = std::min(c.out_h, y0 + rows);
                scaler.ScaleBand(rgb.data(), c.src_w, c.src_h, c.out_w, c.out_h, y0, y1,
                                 band.data(), pitch, {});
                for (int y = y0; y < y1 && wrong < 3; ++y) {
                    const uint32_t* got = &band[static_cast<size_t>(y - y0) * pitch];
                    const uint32_t* want = &whole[static_cast<size_t>(y) * c.out_w];
                    if (!std::equal(want, want + c.out_w, got)) {
                        ++wrong;
                        ADD_FAILURE() << "output row " << y << " differs";
                    }
                }
            }
        }
    }
}

}  // namespace
