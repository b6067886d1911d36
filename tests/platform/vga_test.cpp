#include "platform/vga.h"

#include <gtest/gtest.h>

namespace {

using pc::VgaAdapter;

void Gc(VgaAdapter& v, uint8_t index, uint8_t value) {
    v.PortWrite(0x3CE, index);
    v.PortWrite(0x3CF, value);
}

TEST(VgaAdapter, ReadLoadsAllFourLatches) {
    VgaAdapter v;
    for (int p = 0; p < 4; ++p) v.plane(p)[100] = static_cast<uint8_t>(0x11 * (p + 1));
    Gc(v, 4, 2);  // read map 2
    EXPECT_EQ(v.ReadMemory(100), 0x33);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(v.latches()[p], 0x11 * (p + 1));
}

TEST(VgaAdapter, SetResetUnderBitMaskWithEachFunction) {
    struct Case {
        uint8_t function, old_colour, colour, expect;
    } cases[] = {
        {0, 0x5, 0x3, 0x3},
        {1, 0x5, 0x3, 0x1},
        {2, 0x5, 0x3, 0x7},
        {3, 0x5, 0x3, 0x6},
    };
    for (const auto& c : cases) {
        VgaAdapter v;
        for (int p = 0; p < 4; ++p) v.plane(p)[7] = (c.old_colour >> p & 1) ? 0xFF : 0x00;
        Gc(v, 0, c.colour);
        Gc(v, 1, 0x0F);
        Gc(v, 3, static_cast<uint8_t>(c.function << 3));
        Gc(v, 8, 0xF0);
        v.ReadMemory(7);
        v.WriteMemory(7, 0x00);
        SCOPED_TRACE(testing::Message() << "function " << int(c.function));
        EXPECT_EQ(v.PixelAt(7, 7), c.expect);      // selected pixel
        EXPECT_EQ(v.PixelAt(7, 0), c.old_colour);  // unselected pixel keeps its colour
    }
}

TEST(VgaAdapter, WriteModeOneCopiesLatches) {
    VgaAdapter v;
    for (int p = 0; p < 4; ++p) v.plane(p)[0] = static_cast<uint8_t>(p + 1);
    Gc(v, 5, 1);
    v.ReadMemory(0);
    v.WriteMemory(500, 0xAB);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(v.plane(p)[500], p + 1);
}

TEST(VgaAdapter, ReadModeOneWithDontCareZeroReadsAllOnes) {
    VgaAdapter v;
    v.plane(0)[3] = 0x5A;
    Gc(v, 5, 0x08);  // read mode 1
    Gc(v, 7, 0x00);
    EXPECT_EQ(v.ReadMemory(3), 0xFF);
}

TEST(VgaAdapter, OffsetsWrapAtSixtyFourKilobytes) {
    VgaAdapter v;
    uint32_t far_offset = 0x10005;
    v.WriteMemory(static_cast<uint16_t>(far_offset), 0xFF);
    EXPECT_EQ(v.plane(0)[5], 0xFF);
}

}  // namespace
