// The video BIOS (int 10h) and the ROM font at C000:0000.
//
// The BIOS programs the adapter through its ports, as the ROM of a VGA card
// does, and keeps the BIOS data area bytes that programs read instead of
// asking: 0049 mode, 004A columns, 004C page size, 004E page start, 0050
// cursor positions (column, row per page), 0060 cursor shape, 0062 active
// page, 0063 CRT controller port, 0065 mode control copy, 0084 rows minus
// one, 0085 character height, 0087/0088/0089 adapter flags.
#include "platform/devices/video_bios.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/devices.h"
#include "platform/devices/frame_clock.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/vga.h"

namespace pc {

extern const uint8_t kRomFont8x16[4096];

namespace {

AdapterKind g_adapter = AdapterKind::kVga;

// The table of alternate 9-pixel glyphs that function 1130h BH=07h points at:
// it lies after the 8 x 16 font and holds only its terminating zero.
constexpr uint16_t kAltFontOfs = 0x1000;

// The register sets of the modes the BIOS can set. The CRTC values are the
// standard timings of the 400-line text and 480-line graphics modes.
struct ModeParams {
    uint8_t mode;
    bool graphics;
    bool mono;
    uint8_t misc_output;    // 3C2h
    uint8_t seq[5];         // 3C4h/3C5h 00h-04h
    uint8_t crtc[25];       // 3D4h/3D5h 00h-18h
    uint8_t gc[9];          // 3CEh/3CFh 00h-08h
    uint8_t attr[21];       // 3C0h 00h-14h
    uint8_t rows;           // text rows (0040:0084 + 1)
    uint16_t page_size;     // 0040:004C
    uint16_t text_segment;  // 0 for graphics
};

constexpr ModeParams kModes[] = {
    {0x03,
     false,
     false,
     0x67,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
      0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
     25,
     0x1000,
     0xB800},
    {0x07,
     false,
     true,
     0x66,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x0F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0A, 0x00, 0xFF},
     {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18,
      0x18, 0x18, 0x18, 0x18, 0x18, 0x0E, 0x00, 0x0F, 0x08, 0x00},
     25,
     0x1000,
     0xB000},
    {0x12,
     true,
     false,
     0xE3,
     {0x03, 0x01, 0x0F, 0x00, 0x06},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
      0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
     30,
     0x9600,
     0},
};

const ModeParams* FindMode(uint8_t mode) {
    // Mode 02h is mode 03h with the colour burst off, which a VGA ignores.
    if (mode == 0x02) mode = 0x03;
    for (const auto& m : kModes)
        if (m.mode == mode) return &m;
    return nullptr;
}

uint8_t Bda(uint16_t ofs) {
    return MemB(kBiosDataSeg, ofs);
}
void SetBda(uint16_t ofs, uint8_t v) {
    SetMemB(kBiosDataSeg, ofs, v);
}
uint16_t BdaW(uint16_t ofs) {
    return MemW(kBiosDataSeg, ofs);
}
void SetBdaW(uint16_t ofs, uint16_t v) {
    SetMemW(kBiosDataSeg, ofs, v);
}

constexpr uint16_t kPageSizeOfs = 0x004C;
constexpr uint16_t kPageStartOfs = 0x004E;
constexpr uint16_t kModeControlOfs = 0x0065;
constexpr uint16_t kEgaMiscOfs = 0x0087;
constexpr uint16_t kEgaSwitchesOfs = 0x0088;

uint16_t CrtcPort() {
    const uint16_t port = BdaW(kCrtcPortOfs);
    return port == 0x3B4 ? 0x3B4 : 0x3D4;
}

void WriteCrtc(uint8_t index, uint8_t value) {
    const uint16_t port = CrtcPort();
    PortOut(port, index);
    PortOut(static_cast<uint16_t>(port + 1), value);
}

// Attribute controller registers are written with the palette address source
// bit set, so that the screen is not blanked between index and data.
void WriteAttr(uint8_t index, uint8_t value) {
    PortIn(0x3DA);
    PortOut(0x3C0, static_cast<uint8_t>(0x20 | index));
    PortOut(0x3C0, value);
}
uint8_t ReadAttr(uint8_t index) {
    PortIn(0x3DA);
    PortOut(0x3C0, static_cast<uint8_t>(0x20 | index));
    const uint8_t v = PortIn(0x3C1);
    PortIn(0x3DA);
    return v;
}

bool TextMode() {
    const ModeParams* m = FindMode(Bda(kVideoModeOfs));
    return !m || !m->graphics;
}

uint16_t TextSegment() {
    return Bda(kVideoModeOfs) == 0x07 ? 0xB000 : 0xB800;
}

// CRTC 0Eh/0Fh follow the active page's BIOS cursor position.
void UpdateHardwareCursor() {
    const uint8_t page = Bda(kActivePageOfs) & 7;
    const uint8_t col = Bda(static_cast<uint16_t>(kCursorPosOfs + page * 2));
    const uint8_t row = Bda(static_cast<uint16_t>(kCursorPosOfs + page * 2 + 1));
    const uint16_t columns = BdaW(kColumnsOfs);
    const uint16_t loc = static_cast<uint16_t>(BdaW(kPageStartOfs) / 2 + row * columns + col);
    WriteCrtc(0x0E, static_cast<uint8_t>(loc >> 8));
    WriteCrtc(0x0F, static_cast<uint8_t>(loc));
}

// The cursor shape in the 8-line form programs use (CH start, CL end; CH bit
// 5 hides it) becomes scan lines of the 16-line cells.
void ProgramCursorShape(uint16_t cx) {
    const uint8_t start = (cx >> 8) & 0x1F;
    const uint8_t end = cx & 0x1F;
    const uint8_t off = (cx >> 8) & 0x20;
    uint8_t s = start, e = end;
    if (start < 8 && end < 8) {
        s = static_cast<uint8_t>(start == 0 ? 0 : start * 2 + 1);
        e = static_cast<uint8_t>(end * 2);
    }
    WriteCrtc(0x0A, static_cast<uint8_t>(off | s));
    WriteCrtc(0x0B, e);
}

void LoadDefaultDac(bool mono) {
    PortOut(0x3C6, 0xFF);
    PortOut(0x3C8, 0);
    // 64 entries: bits 0-2 are blue, green and red at 2/3 intensity, bits 3-5
    // the same at 1/3, as the 6-bit EGA colour numbers the attribute palette
    // holds. Monochrome: bit 3 normal, bit 4 bright.
    for (int i = 0; i < 64; ++i) {
        uint8_t rgb[3];
        if (mono) {
            const uint8_t level = static_cast<uint8_t>(42 * ((i >> 3) & 1) + 21 * ((i >> 4) & 1));
            rgb[0] = rgb[1] = rgb[2] = level;
        } else {
            rgb[0] = static_cast<uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
            rgb[1] = static_cast<uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
            rgb[2] = static_cast<uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
        }
        for (uint8_t c : rgb) PortOut(0x3C9, c);
    }
}

bool TextMemoryBlank(uint16_t seg) {
    std::vector<uint8_t> buf(0x8000);
    CopyFromLow(buf.data(), seg, 0, buf.size());
    for (uint8_t b : buf)
        if (b) return false;
    return true;
}

void ClearTextMemory(uint16_t seg) {
    std::vector<uint8_t> buf(0x8000);
    for (size_t i = 0; i < buf.size(); i += 2) {
        buf[i] = ' ';
        buf[i + 1] = 0x07;
    }
    CopyToLow(seg, 0, buf.data(), buf.size());
}

// The adapter's registers and DAC for a mode; the BIOS data area is the caller's.
void ProgramRegisters(const ModeParams& m) {
    // Sequencer held in synchronous reset while the clocking changes.
    PortOut(0x3C4, 0x00);
    PortOut(0x3C5, 0x01);
    PortOut(0x3C2, m.misc_output);
    for (uint8_t i = 1; i < 5; ++i) {
        PortOut(0x3C4, i);
        PortOut(0x3C5, m.seq[i]);
    }
    PortOut(0x3C4, 0x00);
    PortOut(0x3C5, m.seq[0]);

    for (uint8_t i = 0; i < 25; ++i) WriteCrtc(i, m.crtc[i]);
    for (uint8_t i = 0; i < 9; ++i) {
        PortOut(0x3CE, i);
        PortOut(0x3CF, m.gc[i]);
    }
    // Palette registers and mode control, then the palette address source
    // bit on so that the attribute controller shows the picture.
    PortIn(0x3DA);
    for (uint8_t i = 0; i < 21; ++i) {
        PortOut(0x3C0, i);
        PortOut(0x3C0, m.attr[i]);
    }
    PortOut(0x3C0, 0x20);
    PortIn(0x3DA);
    LoadDefaultDac(m.mono);
}

// Programs the adapter and the BIOS data area for a mode. clear: video
// memory is cleared; keep_cursor: the BIOS cursor positions (set by the
// loader for the DOS screen) stay; keep_asked: the caller asked to keep
// video memory (AL bit 7), which function 0Fh reports back.
void ProgramMode(const ModeParams& m, bool clear, bool keep_cursor, bool keep_asked) {
    VgaAdapter& vga = Vga();
    SetBdaW(kCrtcPortOfs, m.mono ? 0x3B4 : 0x3D4);
    ProgramRegisters(m);
    SetBda(kVideoModeOfs, m.mode);
    SetBdaW(kColumnsOfs, 80);
    SetBdaW(kPageSizeOfs, m.page_size);
    SetBdaW(kPageStartOfs, 0);
    SetBda(kActivePageOfs, 0);
    SetBda(kRowsOfs, static_cast<uint8_t>(m.rows - 1));
    SetBdaW(kCharHeightOfs, 16);
    SetBda(kEgaMiscOfs, static_cast<uint8_t>((keep_asked ? 0x80 : 0x00) |
                                             (g_adapter == AdapterKind::kEga64 ? 0x00 : 0x60)));
    SetBda(kEgaSwitchesOfs, 0x09);
    // 0089: bit 0 VGA active, bit 2 monochrome display, bit 4 400-line text.
    SetBda(kVideoFlagsOfs, static_cast<uint8_t>(0x11 | (m.mono ? 0x04 : 0x00)));
    if (!m.graphics) SetBda(kModeControlOfs, 0x29);
    if (!keep_cursor)
        for (uint16_t i = 0; i < 16; ++i) SetBda(static_cast<uint16_t>(kCursorPosOfs + i), 0);
    SetBdaW(kCursorTypeOfs, 0x0607);
    ProgramCursorShape(0x0607);
    UpdateHardwareCursor();

    if (clear) {
        if (m.graphics) {
            for (int p = 0; p < 4; ++p) std::memset(vga.plane(p), 0, VgaAdapter::kPlaneSize);
            vga.NoteChange();
        } else {
            ClearTextMemory(m.text_segment);
        }
    }
}

// Function 00h. AL bit 7 asks to keep video memory. Modes this BIOS does not
// know leave everything as it was.
void SetMode(uint8_t al) {
    const ModeParams* m = FindMode(al & 0x7F);
    if (!m) return;
    const bool keep = al & 0x80;
    ProgramMode(*m, !keep, false, keep);
}

// Functions 06h (up) and 07h (down): AL lines (0 clears the window), BH the
// attribute of the blank lines, CH/CL the top left row and column, DH/DL the
// bottom right. The window is clipped to the screen; text modes only.
void Scroll(const Registers& r, bool up) {
    if (!TextMode()) return;
    const int rows = Bda(kRowsOfs) + 1;
    const int cols = BdaW(kColumnsOfs);
    const int top = r.ch(), left = r.cl();
    const int bottom = std::min<int>(r.dh(), rows - 1);
    const int right = std::min<int>(r.dl(), cols - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    const int width = right - left + 1;
    int lines = r.al();
    if (lines == 0 || lines > height) lines = height;
    const uint16_t seg = TextSegment();
    const uint16_t page = BdaW(kPageStartOfs);
    auto cell = [&](int row, int col) {
        return static_cast<uint16_t>(page + (row * cols + col) * 2);
    };
    std::vector<uint8_t> line(static_cast<size_t>(width) * 2);
    for (int i = 0; i < height - lines; ++i) {
        const int dst = up ? top + i : bottom - i;
        const int src = up ? dst + lines : dst - lines;
        CopyFromLow(line.data(), seg, cell(src, left), line.size());
        CopyToLow(seg, cell(dst, left), line.data(), line.size());
    }
    for (size_t i = 0; i < line.size(); i += 2) {
        line[i] = ' ';
        line[i + 1] = r.bh();
    }
    for (int i = 0; i < lines; ++i) {
        const int dst = up ? bottom - i : top + i;
        CopyToLow(seg, cell(dst, left), line.data(), line.size());
    }
}

void SetDacBlock(uint8_t first, int count, uint16_t seg, uint16_t ofs) {
    PortOut(0x3C8, first);
    for (int i = 0; i < count * 3; ++i) PortOut(0x3C9, MemB(seg, static_cast<uint16_t>(ofs + i)));
}

void GetDacBlock(uint8_t first, int count, uint16_t seg, uint16_t ofs) {
    PortOut(0x3C7, first);
    for (int i = 0; i < count * 3; ++i) SetMemB(seg, static_cast<uint16_t>(ofs + i), PortIn(0x3C9));
}

// Function 10h: palette registers and the DAC.
void Palette(Registers& r) {
    switch (r.al()) {
        case 0x00:
            // BL 10h-14h reach mode control, overscan, colour plane enable,
            // panning and colour select directly, as the VGA BIOS passes BL
            // through as the register index.
            if (r.bl() <= 0x14) WriteAttr(r.bl(), r.bh());
            break;
        case 0x01:
            WriteAttr(0x11, r.bh());
            break;
        case 0x02:
            for (uint8_t i = 0; i < 16; ++i)
                WriteAttr(i, MemB(r.es, static_cast<uint16_t>(r.dx + i)));
            WriteAttr(0x11, MemB(r.es, static_cast<uint16_t>(r.dx + 16)));
            break;
        case 0x03: {
            // BL 0: bit 7 of an attribute selects a bright background; 1: it blinks.
            uint8_t mc = ReadAttr(0x10);
            mc = static_cast<uint8_t>(r.bl() ? (mc | 0x08) : (mc & ~0x08));
            WriteAttr(0x10, mc);
            uint8_t copy = Bda(kModeControlOfs);
            copy = static_cast<uint8_t>(r.bl() ? (copy | 0x20) : (copy & ~0x20));
            SetBda(kModeControlOfs, copy);
            break;
        }
        case 0x07:
            if (r.bl() <= 0x14) r.set_bh(ReadAttr(r.bl()));
            break;
        case 0x08:
            r.set_bh(ReadAttr(0x11));
            break;
        case 0x10:
            PortOut(0x3C8, static_cast<uint8_t>(r.bx));
            PortOut(0x3C9, r.dh());
            PortOut(0x3C9, r.ch());
            PortOut(0x3C9, r.cl());
            break;
        case 0x12:
            // More than 256 registers would only write the same ones again.
            SetDacBlock(static_cast<uint8_t>(r.bx), std::min<int>(r.cx, 256), r.es, r.dx);
            break;
        case 0x15:
            PortOut(0x3C7, static_cast<uint8_t>(r.bx));
            r.set_dh(PortIn(0x3C9));
            r.set_ch(PortIn(0x3C9));
            r.set_cl(PortIn(0x3C9));
            break;
        case 0x17:
            GetDacBlock(static_cast<uint8_t>(r.bx), std::min<int>(r.cx, 256), r.es, r.dx);
            break;
    }
}

// Function 11h subfunction 30h: font information. CX the character height,
// DL rows minus one; ES:BP the font for BH = 00h (int 1Fh vector), 01h (int
// 43h vector), 06h (the 8 x 16 ROM font) and 07h (its alternate 9-pixel
// glyphs, none). The 8 x 14 and 8 x 8 fonts (BH 02h-05h) are not in this
// ROM: ES:BP is left as it was.
void FontInfo(Registers& r) {
    if (r.al() != 0x30) return;
    r.cx = BdaW(kCharHeightOfs);
    r.set_dl(Bda(kRowsOfs));
    FarPtr p;
    switch (r.bh()) {
        case 0x00:
            p = GetIntVector(0x1F);
            break;
        case 0x01:
            p = GetIntVector(0x43);
            break;
        case 0x06:
            p = FarPtr{0, kVideoRomSeg};
            break;
        case 0x07:
            p = FarPtr{kAltFontOfs, kVideoRomSeg};
            break;
        default:
            return;
    }
    r.es = p.seg;
    r.bp = p.ofs;
}

bool AnswersEga() {
    return g_adapter == AdapterKind::kVga || g_adapter == AdapterKind::kEga ||
           g_adapter == AdapterKind::kEga64;
}

// Function 12h subfunction 10h: EGA information. Adapters before the EGA do
// not know it and leave the registers alone.
void EgaInfo(Registers& r) {
    if (r.bl() != 0x10 || !AnswersEga()) return;
    r.set_bh(CrtcPort() == 0x3B4 ? 1 : 0);
    // Memory code: 0 64 KiB ... 3 256 KiB.
    r.set_bl(g_adapter == AdapterKind::kEga64 ? 0 : 3);
    r.set_ch(0x00);  // feature bits
    r.set_cl(0x09);  // switch settings: colour display
}

// Function 1Ah subfunction 00h: display combination code in BL, known only
// to the VGA and the MCGA, which return AL = 1Ah.
void DisplayCombination(Registers& r) {
    if (r.al() != 0x00) return;
    if (g_adapter == AdapterKind::kVga) {
        r.set_al(0x1A);
        r.set_bl(CrtcPort() == 0x3B4 ? 0x07 : 0x08);
        r.set_bh(0x00);
    } else if (g_adapter == AdapterKind::kMcga) {
        r.set_al(0x1A);
        r.set_bl(0x0C);
        r.set_bh(0x00);
    }
}

void Int10(Registers& r) {
    switch (r.ah()) {
        case 0x00:
            SetMode(r.al());
            break;
        case 0x01:
            SetBdaW(kCursorTypeOfs, r.cx);
            ProgramCursorShape(r.cx);
            break;
        case 0x02: {
            const uint8_t page = r.bh() & 7;
            SetBda(static_cast<uint16_t>(kCursorPosOfs + page * 2), r.dl());
            SetBda(static_cast<uint16_t>(kCursorPosOfs + page * 2 + 1), r.dh());
            if (page == Bda(kActivePageOfs)) UpdateHardwareCursor();
            break;
        }
        case 0x03: {
            const uint8_t page = r.bh() & 7;
            r.set_dl(Bda(static_cast<uint16_t>(kCursorPosOfs + page * 2)));
            r.set_dh(Bda(static_cast<uint16_t>(kCursorPosOfs + page * 2 + 1)));
            r.cx = BdaW(kCursorTypeOfs);
            break;
        }
        case 0x06:
        case 0x07:
            Scroll(r, r.ah() == 0x06);
            break;
        case 0x0F:
            // Bit 7 of AL repeats the keep-memory bit of the last mode set.
            r.set_al(static_cast<uint8_t>(Bda(kVideoModeOfs) | (Bda(kEgaMiscOfs) & 0x80)));
            r.set_ah(Bda(kColumnsOfs));
            r.set_bh(Bda(kActivePageOfs));
            break;
        case 0x10:
            Palette(r);
            break;
        case 0x11:
            FontInfo(r);
            break;
        case 0x12:
            EgaInfo(r);
            break;
        case 0x1A:
            DisplayCombination(r);
            break;
    }
}

struct AdapterName {
    const char* name;
    AdapterKind kind;
};
constexpr AdapterName kAdapterNames[] = {
    {"vga", AdapterKind::kVga},     {"mcga", AdapterKind::kMcga}, {"ega", AdapterKind::kEga},
    {"ega64", AdapterKind::kEga64}, {"cga", AdapterKind::kCga},   {"mono", AdapterKind::kMono},
};

}  // namespace

AdapterKind AdapterFromEnvironment() {
    const char* value = std::getenv("DORVEK_ADAPTER");
    if (!value || !*value) return AdapterKind::kVga;
    for (const auto& a : kAdapterNames)
        if (std::strcmp(value, a.name) == 0) return a.kind;
    std::fprintf(stderr,
                 "dorvek: DORVEK_ADAPTER=%s is not one of vga, mcga, ega, ega64, cga, mono; "
                 "using vga\n",
                 value);
    return AdapterKind::kVga;
}

AdapterKind CurrentAdapter() {
    return g_adapter;
}

void InstallVideoBios() {
    g_adapter = AdapterFromEnvironment();
    CopyToLow(kVideoRomSeg, 0, kRomFont8x16, sizeof kRomFont8x16);
    const uint8_t no_alternates = 0;
    CopyToLow(kVideoRomSeg, kAltFontOfs, &no_alternates, 1);
    SetIntVector(0x10, RegisterFarProc(&Int10, 0xF000));
    InstallFrameClock();

    // The mode the machine starts in. Fresh low memory has mode byte 0; under
    // the loader the BIOS data area already describes the DOS screen, which
    // then stays as it is, cursor included.
    const bool mono = g_adapter == AdapterKind::kMono;
    const uint8_t recorded = Bda(kVideoModeOfs);
    const ModeParams* known = recorded ? FindMode(recorded) : nullptr;
    const bool keep = known && (!mono || known->mode == 0x07);
    const ModeParams& m = keep ? *known : *FindMode(mono ? 0x07 : 0x03);
    const bool clear = m.graphics || TextMemoryBlank(m.text_segment);
    ProgramMode(m, clear, keep, false);
}

void ShowDosTextScreen() {
    static bool programmed = false;
    if (BdaW(kCrtcPortOfs) != 0x3D4) SetBdaW(kCrtcPortOfs, 0x3D4);
    if (!programmed || Vga().graphics_mode()) ProgramRegisters(*FindMode(0x03));
    programmed = true;
    ProgramCursorShape(BdaW(kCursorTypeOfs));
    UpdateHardwareCursor();
    FrameClockUpdate();
}

}  // namespace pc
