// The video BIOS: modes, cursor, scrolling, palette and the adapter answers,
// checked in the adapter's registers, the BIOS data area and text memory.
#include "platform/devices/video_bios.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/devices/cpu.h"
#include "platform/devices/devices.h"
#include "platform/devices/frame_clock.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "tests/platform/adapter_env.h"
#include "tests/platform/bios_call.h"

namespace pc {
extern const uint8_t kRomFont8x16[4096];
}

namespace {

uint8_t Bda(uint16_t ofs) {
    return pc::MemB(pc::kBiosDataSeg, ofs);
}

uint16_t TextWord(uint16_t seg, int cell) {
    return pc::MemW(seg, static_cast<uint16_t>(cell * 2));
}

TEST(VideoBios, BootsInColourTextWithABlankScreen) {
    pc::BootTestMachine();
    const pc::VgaAdapter& v = pc::Vga();
    EXPECT_FALSE(v.graphics_mode());
    EXPECT_EQ(Bda(pc::kVideoModeOfs), 0x03);
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kColumnsOfs), 80);
    EXPECT_EQ(Bda(pc::kRowsOfs), 24);
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCharHeightOfs), 16);
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCrtcPortOfs), 0x3D4);
    EXPECT_EQ(Bda(pc::kVideoFlagsOfs) & 0x01, 0x01);
    for (int cell : {0, 1000, 1999}) EXPECT_EQ(TextWord(0xB800, cell), 0x0720);
    EXPECT_NE(v.attr.mode_control & 0x08, 0);  // blinking
    EXPECT_NE(v.attr.index & 0x20, 0);         // palette address source on
    // The ROM font lies at C000:0000.
    EXPECT_EQ(pc::MemB(pc::kVideoRomSeg, 'A' * 16 + 5), pc::kRomFont8x16['A' * 16 + 5]);
}

TEST(VideoBios, Mode12hProgramsThePlanarAdapter) {
    pc::BootTestMachine();
    pc::VgaAdapter& v = pc::Vga();
    v.plane(2)[0x1234] = 0x55;
    pc::SetMemB(0xB800, 0, 'Z');
    Int10(0x0012);
    EXPECT_TRUE(v.graphics_mode());
    EXPECT_EQ(v.gc.misc & 0x01, 0x01);
    EXPECT_EQ(v.gc.mode, 0x00);
    EXPECT_EQ(v.gc.colour_dont_care, 0x0F);
    EXPECT_EQ(v.gc.bit_mask, 0xFF);
    EXPECT_EQ(v.seq.map_mask, 0x0F);
    EXPECT_EQ(v.crtc.reg[0x13], 40);
    EXPECT_EQ(v.crtc.start_address(), 0);
    EXPECT_EQ(v.attr.mode_control & 0x01, 0x01);
    EXPECT_EQ(v.attr.plane_enable, 0x0F);
    EXPECT_NE(v.attr.index & 0x20, 0);
    const uint8_t palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(v.attr.palette[i], palette[i]) << "register " << i;
    EXPECT_EQ(v.dac.colour[0x14], (std::array<uint8_t, 3>{42, 21, 0}));
    EXPECT_EQ(v.dac.colour[0x3F], (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(v.plane(2)[0x1234], 0x00);  // planes cleared
    EXPECT_EQ(Bda(pc::kVideoModeOfs), 0x12);
    EXPECT_EQ(Bda(pc::kRowsOfs), 29);
    const pc::Registers r = Int10(0x0F00);
    EXPECT_EQ(r.al(), 0x12);
    EXPECT_EQ(r.ah(), 80);
    EXPECT_EQ(r.bh(), 0);
}

TEST(VideoBios, ModeBitSevenKeepsMemoryAndShowsInFunction0F) {
    pc::BootTestMachine();
    pc::SetMemB(0xB800, 10, 'Q');
    Int10(0x0083);
    EXPECT_EQ(pc::MemB(0xB800, 10), 'Q');
    EXPECT_EQ(Int10(0x0F00).al(), 0x83);
    Int10(0x0003);
    EXPECT_EQ(pc::MemB(0xB800, 10), ' ');
    EXPECT_EQ(Int10(0x0F00).al(), 0x03);
}

TEST(VideoBios, UnknownModeChangesNothing) {
    pc::BootTestMachine();
    pc::SetMemB(0xB800, 0, 'K');
    Int10(0x0013);
    EXPECT_EQ(Int10(0x0F00).al(), 0x03);
    EXPECT_EQ(pc::MemB(0xB800, 0), 'K');
    EXPECT_FALSE(pc::Vga().graphics_mode());
}

TEST(VideoBios, CursorPositionPerPageAndHardwareCursor) {
    pc::BootTestMachine();
    Int10(0x0200, 0x0000, 0, 0x0A05);  // page 0: row 10, column 5
    Int10(0x0200, 0x0300, 0, 0x0102);  // page 3: not shown
    EXPECT_EQ(Bda(pc::kCursorPosOfs), 5);
    EXPECT_EQ(Bda(pc::kCursorPosOfs + 1), 10);
    EXPECT_EQ(Bda(pc::kCursorPosOfs + 6), 2);
    EXPECT_EQ(Bda(pc::kCursorPosOfs + 7), 1);
    EXPECT_EQ(pc::Vga().crtc.cursor_location(), 10 * 80 + 5);
    pc::Registers r = Int10(0x0300, 0x0000);
    EXPECT_EQ(r.dx, 0x0A05);
    EXPECT_EQ(r.cx, 0x0607);
    r = Int10(0x0300, 0x0300);
    EXPECT_EQ(r.dx, 0x0102);
    // A mode set homes the cursors.
    Int10(0x0003);
    EXPECT_EQ(Int10(0x0300).dx, 0);
}

// A text screen whose cell (col, row) holds 'A' + row and attribute col.
void FillPattern() {
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            pc::SetMemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2),
                        static_cast<uint8_t>('A' + row));
            pc::SetMemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2 + 1),
                        static_cast<uint8_t>(col));
        }
}
uint8_t CharAt(int col, int row) {
    return pc::MemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2));
}
uint8_t AttrAt(int col, int row) {
    return pc::MemB(0xB800, static_cast<uint16_t>((row * 80 + col) * 2 + 1));
}

TEST(VideoBios, ScrollWindowUpDownAndClear) {
    struct Case {
        const char* name;
        uint16_t ax;
        int row;         // a row inside the window (columns 10-20, rows 5-9)
        uint8_t expect;  // its character at column 15
        uint8_t attr;    // and attribute
    } cases[] = {
        {"up 2: row 5 gets row 7", 0x0602, 5, 'A' + 7, 15},
        {"up 2: row 8 blank", 0x0602, 8, ' ', 0x1F},
        {"up 2: row 9 blank", 0x0602, 9, ' ', 0x1F},
        {"down 1: row 9 gets row 8", 0x0701, 9, 'A' + 8, 15},
        {"down 1: row 5 blank", 0x0701, 5, ' ', 0x1F},
        {"AL 0 clears all", 0x0600, 7, ' ', 0x1F},
        {"AL above height clears all", 0x0609, 6, ' ', 0x1F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc::BootTestMachine();
        FillPattern();
        Int10(c.ax, 0x1F00, 0x050A, 0x0914);
        EXPECT_EQ(CharAt(15, c.row), c.expect);
        EXPECT_EQ(AttrAt(15, c.row), c.attr);
        // Outside the window nothing moved.
        EXPECT_EQ(CharAt(9, c.row), 'A' + c.row);
        EXPECT_EQ(CharAt(21, c.row), 'A' + c.row);
        EXPECT_EQ(CharAt(15, 4), 'A' + 4);
        EXPECT_EQ(CharAt(15, 10), 'A' + 10);
    }
}

TEST(VideoBios, ScrollClipsTheWindowToTheScreen) {
    pc::BootTestMachine();
    FillPattern();
    Int10(0x0601, 0x0700, 0x1700, 0xFFFF);  // rows 23 to 255, columns 0 to 255
    EXPECT_EQ(CharAt(79, 23), 'A' + 24);
    EXPECT_EQ(CharAt(79, 24), ' ');
    EXPECT_EQ(CharAt(0, 22), 'A' + 22);
    // Past the memory of the screen nothing was written.
    EXPECT_EQ(pc::MemW(0xB800, 4000), 0x0720);
    // Upper left beyond lower right: nothing.
    Int10(0x0600, 0x0700, 0x0505, 0x0404);
    EXPECT_EQ(CharAt(4, 4), 'A' + 4);
}

TEST(VideoBios, PaletteRegistersAndPlaneEnable) {
    pc::BootTestMachine();
    Int10(0x0012);
    pc::VgaAdapter& v = pc::Vga();
    Int10(0x1000, 0x2A05);
    EXPECT_EQ(v.attr.palette[5], 0x2A);
    EXPECT_EQ(Int10(0x1007, 0x0005).bh(), 0x2A);
    // BL = 12h reaches the colour plane enable register.
    Int10(0x1000, 0x0012);
    EXPECT_EQ(v.attr.plane_enable, 0x00);
    EXPECT_NE(v.attr.index & 0x20, 0);  // the screen stays driven
    Int10(0x1000, 0x0F12);
    EXPECT_EQ(v.attr.plane_enable, 0x0F);
    Int10(0x1001, 0x0900);
    EXPECT_EQ(v.attr.overscan, 0x09);
    EXPECT_EQ(Int10(0x1008).bh(), 0x09);
    // Beyond the attribute registers: nothing.
    const auto before = v.attr;
    Int10(0x1000, 0xFF15);
    EXPECT_EQ(v.attr.palette, before.palette);
    EXPECT_EQ(v.attr.colour_select, before.colour_select);
}

TEST(VideoBios, BlinkOrIntensity) {
    pc::BootTestMachine();
    Int10(0x1003, 0x0000);
    EXPECT_EQ(pc::Vga().attr.mode_control & 0x08, 0);
    EXPECT_EQ(Bda(0x0065) & 0x20, 0);
    Int10(0x1003, 0x0001);
    EXPECT_EQ(pc::Vga().attr.mode_control & 0x08, 0x08);
    EXPECT_EQ(Bda(0x0065) & 0x20, 0x20);
}

TEST(VideoBios, DacRegistersOneAndBlock) {
    pc::BootTestMachine();
    pc::VgaAdapter& v = pc::Vga();
    Int10(0x1010, 0x0021, 0x0203, 0x0100);  // register 21h := (1, 2, 3)
    EXPECT_EQ(v.dac.colour[0x21], (std::array<uint8_t, 3>{1, 2, 3}));
    pc::Registers r = Int10(0x1015, 0x0021);
    EXPECT_EQ(r.dh(), 1);
    EXPECT_EQ(r.ch(), 2);
    EXPECT_EQ(r.cl(), 3);

    const uint8_t table[6] = {10, 11, 12, 63, 62, 61};
    pc::CopyToLow(pc::kProgramDataSeg, pc::kPaletteTableOfs, table, sizeof table);
    r = pc::Registers{};
    r.ax = 0x1012;
    r.bx = 7;
    r.cx = 2;
    r.es = pc::kProgramDataSeg;
    r.dx = pc::kPaletteTableOfs;
    pc::Intr(0x10, r);
    EXPECT_EQ(v.dac.colour[7], (std::array<uint8_t, 3>{10, 11, 12}));
    EXPECT_EQ(v.dac.colour[8], (std::array<uint8_t, 3>{63, 62, 61}));
    EXPECT_EQ(v.dac.colour[9], (std::array<uint8_t, 3>{0, 0, 63}));  // untouched

    r.ax = 0x1017;
    r.bx = 7;
    r.cx = 2;
    r.dx = static_cast<uint16_t>(pc::kPaletteTableOfs + 0x40);
    pc::Intr(0x10, r);
    uint8_t back[6];
    pc::CopyFromLow(back, pc::kProgramDataSeg, r.dx, sizeof back);
    EXPECT_EQ(0, std::memcmp(back, table, sizeof table));
}

TEST(VideoBios, RomFontInformation) {
    pc::BootTestMachine();
    Int10(0x0012);
    pc::Registers r = Int10(0x1130, 0x0600);
    EXPECT_EQ(r.es, pc::kVideoRomSeg);
    EXPECT_EQ(r.bp, 0);
    EXPECT_EQ(r.cx, 16);
    EXPECT_EQ(r.dl(), 29);
    for (int i = 0; i < 4096; i += 97)
        ASSERT_EQ(pc::MemB(r.es, static_cast<uint16_t>(r.bp + i)), pc::kRomFont8x16[i]);
    // A font this ROM lacks leaves ES:BP alone.
    pc::Registers q;
    q.ax = 0x1130;
    q.bx = 0x0300;
    q.es = 0x1234;
    q.bp = 0x5678;
    pc::Intr(0x10, q);
    EXPECT_EQ(q.es, 0x1234);
    EXPECT_EQ(q.bp, 0x5678);
}

TEST(VideoBios, AdapterAnswersPerConfiguration) {
    struct Case {
        const char* adapter;
        bool ega_info;      // 12h/10h changes CX
        uint8_t memory;     // BL of 12h/10h
        bool display_code;  // 1A00h answers AL = 1Ah
        uint8_t code;       // BL of 1A00h
        uint8_t boot_mode;
    } cases[] = {
        {nullptr, true, 3, true, 0x08, 0x03}, {"vga", true, 3, true, 0x08, 0x03},
        {"mcga", false, 0, true, 0x0C, 0x03}, {"ega", true, 3, false, 0, 0x03},
        {"ega64", true, 0, false, 0, 0x03},   {"cga", false, 0, false, 0, 0x03},
        {"mono", false, 0, false, 0, 0x07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adapter ? c.adapter : "(unset)");
        AdapterEnv env(c.adapter);
        pc::Registers r = Int10(0x1200, 0x0010, 0xFFFF);
        EXPECT_EQ(r.cx != 0xFFFF, c.ega_info);
        if (c.ega_info) {
            EXPECT_EQ(r.bl(), c.memory);
        }
        r = Int10(0x1A00);
        EXPECT_EQ(r.al() == 0x1A, c.display_code);
        if (c.display_code) {
            EXPECT_EQ(r.bl(), c.code);
        }
        EXPECT_EQ(Int10(0x0F00).al(), c.boot_mode);
    }
}

TEST(VideoBios, MonoBootsAtB000) {
    AdapterEnv env("mono");
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCrtcPortOfs), 0x3B4);
    EXPECT_EQ(pc::Vga().misc_output & 0x01, 0);
    EXPECT_EQ(TextWord(0xB000, 0), 0x0720);
    EXPECT_EQ(TextWord(0xB800, 0), 0x0000);
    // Function 06h clears the monochrome screen.
    pc::SetMemB(0xB000, 3998, 'M');
    Int10(0x0600, 0x0700, 0x0000, 0x184F);
    EXPECT_EQ(TextWord(0xB000, 1999), 0x0720);
}

TEST(VideoBios, BootKeepsTheScreenTheLoaderLeft) {
    pc::BootTestMachine();
    // What the loader leaves in shared low memory before starting the menu:
    // a text screen and the BIOS data area of mode 03h with the cursor.
    pc::SetMemB(0xB800, 0, 'D');
    pc::SetMemB(0xB800, 1, 0x07);
    pc::SetMemB(0xB800, 2, 'E');
    pc::SetMemB(0xB800, 3, 0x00);
    pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, 0x03);
    pc::SetMemW(pc::kBiosDataSeg, pc::kCursorPosOfs, 0x0300);  // row 3, column 0
    pc::Vga().Reset();
    pc::InstallVideoBios();
    EXPECT_EQ(pc::MemB(0xB800, 0), 'D');
    EXPECT_EQ(pc::MemW(0xB800, 2), 'E');  // not cleared either
    EXPECT_EQ(Int10(0x0300).dx, 0x0300);
    EXPECT_EQ(Int10(0x0F00).al(), 0x03);  // a plain mode 03h, as DOS left it
    EXPECT_EQ(pc::Vga().crtc.cursor_location(), 3 * 80);
    EXPECT_FALSE(pc::Vga().graphics_mode());
    EXPECT_NE(pc::Vga().attr.index & 0x20, 0);
}

TEST(VideoBios, FreshBootWithTextKeepsIt) {
    // Mode byte 0 but text already written: mode 03h is set without clearing.
    pc::BootTestMachine();
    pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, 0);
    pc::SetMemB(0xB800, 0, 0);
    pc::SetMemB(0xB800, 160, 'L');
    pc::InstallVideoBios();
    EXPECT_EQ(pc::MemB(0xB800, 160), 'L');
    EXPECT_EQ(Int10(0x0F00).al(), 0x03);
}

TEST(FrameClock, RetraceAndPhasesByTime) {
    // Frame n begins at n * 16.67 ms; the retrace lasts its first 1.4 ms.
    // Blinking characters show in frames 0-15 of 32, the cursor in 0-7 of 16.
    struct Case {
        uint64_t ms;
        bool retrace, blink, cursor;
    } cases[] = {
        {0, true, true, true},      // frame 0 begins
        {1, true, true, true},      // 1 ms into frame 0
        {2, false, true, true},     // 2 ms: retrace over
        {17, true, true, true},     // frame 1 began at 16.67 ms
        {18, true, true, true},     // 1.33 ms into frame 1
        {19, false, true, true},    // 2.33 ms
        {134, true, true, false},   // frame 8: cursor off
        {267, true, false, true},   // frame 16: blinking characters off, cursor on
        {400, true, false, false},  // frame 24
        {534, true, true, true},    // frame 32: both on again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms");
        pc::FrameClockAt(c.ms);
        EXPECT_EQ(pc::Vga().in_retrace(), c.retrace);
        EXPECT_EQ(pc::Vga().blink_phase(), c.blink);
        EXPECT_EQ(pc::Vga().cursor_phase(), c.cursor);
    }
}

TEST(FrameClock, EveryFrameHasARetrace) {
    // Whatever the millisecond a frame begins at, one of its milliseconds
    // shows the retrace bit, so a wait for retrace cannot miss a frame.
    std::vector<int> per_frame(601, 0);
    for (uint64_t ms = 0; ms < 10000; ++ms) {
        pc::FrameClockAt(ms);
        if (pc::Vga().in_retrace()) ++per_frame[ms * 60 / 1000];
    }
    for (int f = 0; f < 600; ++f) ASSERT_GE(per_frame[f], 1) << "frame " << f;
}

TEST(FrameClock, WaitingForRetraceThroughThePortEnds) {
    pc::BootTestMachine();
    // The wait of a display-start change: retrace begins, then ends. Each
    // phase must come within a few frames of the host's clock (a second is
    // far more than any loaded machine needs), not only eventually.
    auto waitFor = [](bool in_retrace) {
        const uint64_t until = pc::HostMillis() + 1000;
        while (pc::HostMillis() < until) {
            if (((pc::PortIn(0x3DA) & 0x08) != 0) == in_retrace) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor(true)) << "the retrace bit never came";
    ASSERT_TRUE(waitFor(false)) << "the retrace bit never went";
    EXPECT_TRUE(waitFor(true)) << "nor came again for the next frame";
}

}  // namespace

namespace {

// A window host that counts the pictures the machine shows.
class CountingWindow : public pc::Host {
  public:
    explicit CountingWindow(int* presents) : presents_(presents) {}
    bool Headless() const override { return false; }
    void Present() override { ++*presents_; }

  private:
    int* presents_;
};

// The waits of a display-start change: retrace begins, ends, begins again.
void DisplayStartWaits() {
    while (!(pc::PortIn(0x3DA) & 0x08)) {
    }
    while (pc::PortIn(0x3DA) & 0x08) {
    }
    while (!(pc::PortIn(0x3DA) & 0x08)) {
    }
}

uint64_t MonotonicMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

TEST(FrameClock, InAWindowADisplayStartChangeAfterAPauseWaitsForNoFrame) {
    pc::BootTestMachine();
    int presents = 0;
    pc::UseHost(std::make_unique<CountingWindow>(&presents));
    Int10(0x0012);
    // The waits end at once, so nothing is shown halfway: the erased
    // pointer, the new start and the drawn pointer make one picture after.
    DisplayStartWaits();
    EXPECT_EQ(presents, 0);
}

TEST(FrameClock, InAWindowAProgramThatWaitsForEveryFrameGetsSixtyASecond) {
    pc::BootTestMachine();
    int presents = 0;
    pc::UseHost(std::make_unique<CountingWindow>(&presents));
    Int10(0x0012);
    const uint64_t start = MonotonicMs();
    for (int frame = 0; frame < 30; ++frame) {
        while (pc::PortIn(0x3DA) & 0x08) {
        }
        while (!(pc::PortIn(0x3DA) & 0x08)) {
        }
    }
    // 30 frames are half a second. The first wait may end at once, and the
    // frame clock may end up to 36 ms (two frames) ahead of the host clock:
    // at least 29 frames less the lead, 483 - 36 ms.
    EXPECT_GE(MonotonicMs() - start, 29u * 1000u / 60u - 36u - 2u);
    EXPECT_GT(presents, 0);  // the picture is shown while the program waits
}

}  // namespace
