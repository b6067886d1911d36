// The layout of DORVEK.OVL, shared by the program and the resource builder:
// 28 blocks of fixed lengths, one after the other, with no header.
#pragma once

#include <cstdint>

constexpr int kResourceBlockCount = 28;
inline constexpr uint16_t BlockSizes[kResourceBlockCount] = {
    4864, 812,  304,  1780, 2728, 1434, 1470, 3942, 2094, 2740, 1014,  1048,  1860,  2944,
    2714, 2678, 1812, 1088, 1064, 860,  920,  956,  2268, 1048, 10818, 11892, 31076, 23132,
};
constexpr uint32_t kResourceFileLength = 121360;
// Block 0: 256 glyphs of 8 x 19 pixels, one byte per row.
constexpr int kScreenFontHeight = 19;
