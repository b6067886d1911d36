#include "platform/devices/vga.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"

namespace {

using pc::VgaAdapter;

void Gc(VgaAdapter& v, uint8_t index, uint8_t value) {
    v.PortWrite(0x3CE, index);
    v.PortWrite(0x3CF, value);
}

void Seq(VgaAdapter& v, uint8_t index, uint8_t value) {
    v.PortWrite(0x3C4, index);
    v.PortWrite(0x3C5, value);
}

// Fills byte `ofs` so that all eight pixels have `colour`.
void Paint(VgaAdapter& v, uint16_t ofs, uint8_t colour) {
    for (int p = 0; p < 4; ++p) v.plane(p)[ofs] = (colour >> p & 1) ? 0xFF : 0x00;
}

TEST(VgaAdapter, ReadLoadsAllFourLatches) {
    VgaAdapter v;
    for (int p = 0; p < 4; ++p) v.plane(p)[100] = static_cast<uint8_t>(0x11 * (p + 1));
    Gc(v, 4, 2);  // read map 2
    EXPECT_EQ(v.ReadMemory(100), 0x33);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(v.latches()[p], 0x11 * (p + 1));
}

TEST(VgaAdapter, ReadMapSelectsEachPlane) {
    VgaAdapter v;
    for (int p = 0; p < 4; ++p) v.plane(p)[9] = static_cast<uint8_t>(0xA0 + p);
    for (uint8_t map = 0; map < 4; ++map) {
        SCOPED_TRACE(testing::Message() << "read map " << int(map));
        Gc(v, 4, map);
        EXPECT_EQ(v.ReadMemory(9), 0xA0 + map);
    }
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
        Paint(v, 7, c.old_colour);
        Gc(v, 0, c.colour);
        Gc(v, 1, 0x0F);
        Gc(v, 3, static_cast<uint8_t>(c.function << 3));
        Gc(v, 8, 0xF0);
        v.ReadMemory(7);
        v.WriteMemory(7, 0x00);
        SCOPED_TRACE(testing::Message() << "function " << int(c.function));
        for (int bit = 4; bit < 8; ++bit) EXPECT_EQ(v.PixelAt(7, bit), c.expect);
        for (int bit = 0; bit < 4; ++bit) EXPECT_EQ(v.PixelAt(7, bit), c.old_colour);
    }
}

TEST(VgaAdapter, WriteModeZeroMixesDataAndSetReset) {
    // Set/reset enabled for planes 0 and 2 only: those take the set/reset
    // bits, planes 1 and 3 take the CPU byte.
    VgaAdapter v;
    Gc(v, 0, 0x01);  // set/reset: plane 0 set, plane 2 reset
    Gc(v, 1, 0x05);
    v.ReadMemory(0);
    v.WriteMemory(0, 0x3C);
    EXPECT_EQ(v.plane(0)[0], 0xFF);
    EXPECT_EQ(v.plane(1)[0], 0x3C);
    EXPECT_EQ(v.plane(2)[0], 0x00);
    EXPECT_EQ(v.plane(3)[0], 0x3C);
}

TEST(VgaAdapter, WriteModeZeroRotatesData) {
    VgaAdapter v;
    Gc(v, 3, 0x02);  // rotate right by 2, replace
    v.WriteMemory(1, 0x81);
    EXPECT_EQ(v.plane(0)[1], 0x60);
}

TEST(VgaAdapter, MapMaskLimitsWritesToItsPlanes) {
    for (uint8_t mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(testing::Message() << "map mask " << int(mask));
        VgaAdapter v;
        Seq(v, 2, mask);
        v.WriteMemory(20, 0x5A);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(v.plane(p)[20], (mask >> p & 1) ? 0x5A : 0x00);
    }
}

TEST(VgaAdapter, WriteModeOneCopiesLatches) {
    VgaAdapter v;
    for (int p = 0; p < 4; ++p) v.plane(p)[0] = static_cast<uint8_t>(p + 1);
    Gc(v, 5, 1);
    Gc(v, 8, 0x0F);  // the bit mask has no say in write mode 1
    v.ReadMemory(0);
    v.WriteMemory(500, 0xAB);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(v.plane(p)[500], p + 1);
}

TEST(VgaAdapter, WriteModeOneHonoursMapMask) {
    VgaAdapter v;
    for (int p = 0; p < 4; ++p) v.plane(p)[0] = 0xEE;
    Gc(v, 5, 1);
    Seq(v, 2, 0x06);
    v.ReadMemory(0);
    v.WriteMemory(1, 0);
    EXPECT_EQ(v.plane(0)[1], 0x00);
    EXPECT_EQ(v.plane(1)[1], 0xEE);
    EXPECT_EQ(v.plane(2)[1], 0xEE);
    EXPECT_EQ(v.plane(3)[1], 0x00);
}

TEST(VgaAdapter, ReadModeOneComparesColours) {
    VgaAdapter v;
    // Pixels 0-7 of byte 3: colours 0, 1, ..., 7 from the left.
    for (int x = 0; x < 8; ++x)
        for (int p = 0; p < 4; ++p)
            if (x >> p & 1) v.plane(p)[3] |= static_cast<uint8_t>(0x80 >> x);
    Gc(v, 5, 0x08);
    Gc(v, 2, 0x05);
    EXPECT_EQ(v.ReadMemory(3), 0x04);  // only pixel 5 has colour 5
    Gc(v, 7, 0x01);                    // compare plane 0 only: odd colours
    EXPECT_EQ(v.ReadMemory(3), 0x55);
}

TEST(VgaAdapter, ReadModeOneWithDontCareZeroReadsAllOnes) {
    VgaAdapter v;
    v.plane(0)[3] = 0x5A;
    v.plane(3)[3] = 0x0F;
    Gc(v, 5, 0x08);  // read mode 1
    Gc(v, 7, 0x00);
    EXPECT_EQ(v.ReadMemory(3), 0xFF);
    EXPECT_EQ(v.latches()[0], 0x5A);
    EXPECT_EQ(v.latches()[3], 0x0F);
}

TEST(VgaAdapter, WriteModeTwoTextPath) {
    // How text is drawn: read mode 1 with colour don't care 0 reads FFh and
    // loads the latches; write mode 2 spreads the colour over the planes, the
    // glyph row in the bit mask picks the pixels, the others keep the latches.
    VgaAdapter v;
    Paint(v, 40, 0x9);  // background colour 9
    Gc(v, 5, 0x0A);     // write mode 2, read mode 1
    Gc(v, 7, 0x00);
    Gc(v, 8, 0x3C);  // glyph row 00111100
    const uint8_t read = v.ReadMemory(40);
    EXPECT_EQ(read, 0xFF);
    v.WriteMemory(40, 0x0E);  // colour 14
    const uint8_t expect[8] = {9, 9, 14, 14, 14, 14, 9, 9};
    for (int x = 0; x < 8; ++x) {
        SCOPED_TRACE(testing::Message() << "pixel " << x);
        EXPECT_EQ(v.PixelAt(40, 7 - x), expect[x]);
    }
}

TEST(VgaAdapter, WriteModeTwoWithFunction) {
    VgaAdapter v;
    Paint(v, 2, 0x6);
    Gc(v, 5, 0x02);
    Gc(v, 3, 0x18);  // XOR
    v.ReadMemory(2);
    v.WriteMemory(2, 0x3);
    EXPECT_EQ(v.PixelAt(2, 0), 0x6 ^ 0x3);
}

TEST(VgaAdapter, WriteModeThreeUsesDataAsMask) {
    VgaAdapter v;
    Paint(v, 5, 0x1);
    Gc(v, 5, 0x03);
    Gc(v, 0, 0x0C);
    Gc(v, 8, 0xF0);
    v.ReadMemory(5);
    v.WriteMemory(5, 0x3C);  // ANDed with the bit mask: 0x30
    EXPECT_EQ(v.PixelAt(5, 5), 0xC);
    EXPECT_EQ(v.PixelAt(5, 4), 0xC);
    EXPECT_EQ(v.PixelAt(5, 6), 0x1);
    EXPECT_EQ(v.PixelAt(5, 3), 0x1);
}

TEST(VgaAdapter, OffsetsWrapAtSixtyFourKilobytes) {
    VgaAdapter v;
    uint32_t far_offset = 0x10005;
    v.WriteMemory(static_cast<uint16_t>(far_offset), 0xFF);
    EXPECT_EQ(v.plane(0)[5], 0xFF);
}

TEST(VgaAdapter, GraphicsWindowWrapsThroughTheBus) {
    // An offset computed in 16 bits past FFFFh lands at the start of the
    // planes, never outside video memory.
    pc::BootTestMachine();
    const uint16_t ofs = static_cast<uint16_t>(0xFFFF + 3);
    pc::SetMemB(0xA000, ofs, 0x81);
    EXPECT_EQ(pc::Vga().plane(0)[2], 0x81);
    EXPECT_EQ(pc::MemB(0xA000, 2), 0x81);
}

TEST(VgaAdapter, VersionCountsOnlyRealChanges) {
    VgaAdapter v;
    uint64_t before = v.version();
    v.WriteMemory(0, 0x00);  // already zero
    Gc(v, 8, 0xFF);          // already FFh
    v.ReadMemory(0);
    EXPECT_EQ(v.version(), before);
    v.WriteMemory(0, 0x01);
    EXPECT_GT(v.version(), before);
    before = v.version();
    Gc(v, 8, 0x7F);
    EXPECT_GT(v.version(), before);
    before = v.version();
    v.PortWrite(0x3C8, 4);
    for (uint8_t c : {1, 2, 3}) v.PortWrite(0x3C9, c);
    EXPECT_GT(v.version(), before);
}

TEST(VgaAdapter, AttributeFlipFlopAndPaletteSource) {
    VgaAdapter v;
    v.PortRead(0x3DA);
    v.PortWrite(0x3C0, 0x05);  // index 5, palette address source off
    v.PortWrite(0x3C0, 0x2A);
    EXPECT_EQ(v.attr.palette[5], 0x2A);
    EXPECT_EQ(v.attr.index & 0x20, 0);
    v.PortWrite(0x3C0, 0x20);  // index write again: the flip-flop went back
    EXPECT_NE(v.attr.index & 0x20, 0);
    // The data write is pending; a read of 3DAh makes the next write an index.
    v.PortRead(0x3DA);
    v.PortWrite(0x3C0, 0x33);
    v.PortWrite(0x3C0, 0x05);
    EXPECT_EQ(v.attr.panning, 0x05);
}

TEST(VgaAdapter, DacReadsBackWhatWasWritten) {
    VgaAdapter v;
    v.PortWrite(0x3C8, 0xFF);
    for (uint8_t c : {63, 64 + 1, 20, 1, 2, 3}) v.PortWrite(0x3C9, c);  // 255 then wraps to 0
    EXPECT_EQ(v.dac.colour[255], (std::array<uint8_t, 3>{63, 1, 20}));
    EXPECT_EQ(v.dac.colour[0], (std::array<uint8_t, 3>{1, 2, 3}));
    v.PortWrite(0x3C7, 0xFF);
    EXPECT_EQ(v.PortRead(0x3C9), 63);
    EXPECT_EQ(v.PortRead(0x3C9), 1);
    EXPECT_EQ(v.PortRead(0x3C9), 20);
    EXPECT_EQ(v.PortRead(0x3C9), 1);
}

int g_status_reads = 0;
void CountStatusRead() {
    ++g_status_reads;
}

TEST(VgaAdapter, StatusReadRunsTheHookAndShowsRetrace) {
    VgaAdapter v;
    g_status_reads = 0;
    v.SetStatusReadHook(&CountStatusRead);
    v.SetRetrace(true);
    EXPECT_EQ(v.PortRead(0x3DA) & 0x08, 0x08);
    v.SetRetrace(false);
    EXPECT_EQ(v.PortRead(0x3DA) & 0x08, 0x00);
    EXPECT_EQ(g_status_reads, 2);
}

}  // namespace

namespace {

// A string move of bytes onto themselves gives exactly what reading and
// writing each byte gives, for every raster operation and bit mask, also
// across the end of a plane.
TEST(VgaAdapter, StringMoveOntoItselfMatchesByteByByte) {
    struct Case {
        uint8_t function, set_reset, bit_mask;
        uint16_t start;
        uint32_t count;
    } cases[] = {
        {0, 0x6, 0xFF, 100, 80},   {1, 0x3, 0xAA, 7, 33},      {2, 0x9, 0x0F, 200, 1},
        {3, 0xF, 0x55, 4000, 500}, {3, 0x5, 0xFF, 0xFFF0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << int(c.function) << " start " << c.start);
        VgaAdapter fast, slow;
        for (uint32_t o = 0; o < VgaAdapter::kPlaneSize; ++o) {
            for (int p = 0; p < 4; ++p) {
                uint8_t v = static_cast<uint8_t>((o * 37 + p * 91) ^ (o >> 8));
                fast.plane(p)[o] = v;
                slow.plane(p)[o] = v;
            }
        }
        for (VgaAdapter* v : {&fast, &slow}) {
            Gc(*v, 0, c.set_reset);
            Gc(*v, 1, 0x0F);
            Gc(*v, 3, static_cast<uint8_t>(c.function << 3));
            Gc(*v, 8, c.bit_mask);
        }
        fast.StringMove(c.start, c.start, c.count);
        for (uint32_t i = 0; i < c.count; ++i) {
            uint16_t o = static_cast<uint16_t>(c.start + i);
            slow.WriteMemory(o, slow.ReadMemory(o));
        }
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(0, std::memcmp(fast.plane(p), slow.plane(p), VgaAdapter::kPlaneSize));
            EXPECT_EQ(fast.latches()[p], slow.latches()[p]);
        }
    }
}

}  // namespace
