// Helpers of the drawing tests: pixels of the planes, a background to draw
// on, and the adapter's default state.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/devices/vga.h"

namespace drawing_probe {

inline uint8_t Pixel(int x, int y) {
    return pc::Vga().PixelAt(static_cast<uint32_t>(y * 80 + x / 8), 7 - x % 8);
}

// Sets pixel (x, y) straight in the planes, bypassing the adapter's logic.
inline void PutPixel(int x, int y, uint8_t colour) {
    const uint16_t ofs = static_cast<uint16_t>(y * 80 + x / 8);
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    for (int p = 0; p < 4; ++p) {
        uint8_t& b = pc::Vga().plane(p)[ofs];
        b = static_cast<uint8_t>((colour >> p & 1) ? (b | bit) : (b & ~bit));
    }
}

// Every pixel of video memory in one colour.
inline void FillPlanes(uint8_t colour) {
    for (int p = 0; p < 4; ++p) {
        std::fill_n(pc::Vga().plane(p), pc::VgaAdapter::kPlaneSize,
                    static_cast<uint8_t>((colour >> p & 1) ? 0xFF : 0x00));
    }
}

// A background in which neighbouring pixels differ: colour (x + 3y) mod 16.
inline void FillGradient(int lines) {
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < 640; ++x) PutPixel(x, y, static_cast<uint8_t>((x + 3 * y) % 16));
    }
}

using Planes = std::array<std::vector<uint8_t>, 4>;
inline Planes Snapshot() {
    Planes s;
    for (int p = 0; p < 4; ++p) {
        s[p].assign(pc::Vga().plane(p), pc::Vga().plane(p) + pc::VgaAdapter::kPlaneSize);
    }
    return s;
}
inline uint8_t PixelOf(const Planes& s, int x, int y) {
    const uint16_t ofs = static_cast<uint16_t>(y * 80 + x / 8);
    uint8_t v = 0;
    for (int p = 0; p < 4; ++p) v |= static_cast<uint8_t>((s[p][ofs] >> (7 - x % 8) & 1) << p);
    return v;
}
inline bool SameAs(const Planes& s) {
    for (int p = 0; p < 4; ++p) {
        if (!std::equal(s[p].begin(), s[p].end(), pc::Vga().plane(p))) return false;
    }
    return true;
}

// The adapter's registers as mode 12h leaves them, set straight in the
// adapter so that the drawing tests do not depend on the video BIOS.
inline void EnterMode12Registers() {
    pc::VgaAdapter& v = pc::Vga();
    v.gc = pc::GraphicsRegs{};
    v.gc.misc = 0x05;  // graphics, A000h 64 KiB
    v.seq = pc::SequencerRegs{};
    v.seq.map_mask = 0x0F;
    v.seq.memory_mode = 0x06;
}

// The state every drawing operation leaves behind.
inline void ExpectDefaultState() {
    const pc::VgaAdapter& v = pc::Vga();
    EXPECT_EQ(v.gc.write_mode(), 0);
    EXPECT_EQ(v.gc.read_mode(), 0);
    EXPECT_EQ(v.gc.enable_set_reset, 0);
    EXPECT_EQ(v.gc.data_rotate, 0);  // function replace, no rotation
    EXPECT_EQ(v.gc.bit_mask, 0xFF);
    EXPECT_EQ(v.gc.read_map, 0);
    EXPECT_EQ(v.gc.colour_dont_care, 0x0F);
    EXPECT_EQ(v.seq.map_mask, 0x0F);
}

// Builds an image block: big-endian width, height and run words.
inline std::vector<uint8_t> Image(uint16_t w, uint16_t h, std::initializer_list<uint16_t> runs) {
    std::vector<uint8_t> out{static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w),
                             static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
    for (uint16_t r : runs) {
        out.push_back(static_cast<uint8_t>(r >> 8));
        out.push_back(static_cast<uint8_t>(r));
    }
    return out;
}
constexpr uint16_t RunWord(uint8_t colour, uint16_t count) {
    return static_cast<uint16_t>(colour << 12 | count);
}

}  // namespace drawing_probe
