#include "graphics/draw.h"

#include <utility>

#include "graphics/resources.h"
#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"

uint8_t RasterOp = 0;
uint16_t ScreenWidth = 640, ScreenHeight = 480;
uint16_t DisplayStartX = 0, DisplayStartY = 0;

const uint8_t PatternTable[8][8] = {
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
};
const FillPattern& WeavePattern = PatternTable[0];
const FillPattern& SolidPattern = PatternTable[1];
const FillPattern& HalftonePattern = PatternTable[2];
const FillPattern& DotsPattern = PatternTable[3];
const FillPattern& CrossPattern = PatternTable[4];
const FillPattern& GridPattern = PatternTable[5];
const FillPattern& StripesPattern = PatternTable[6];
const FillPattern& DiagonalPattern = PatternTable[7];

namespace {

// CRT controller registers (index at the port in 0040:0063, data at port + 1).
constexpr uint8_t kCrtcPresetRowScan = 0x08;
constexpr uint8_t kCrtcStartHigh = 0x0C;
constexpr uint8_t kCrtcStartLow = 0x0D;
// Attribute controller, 3C0h: index 13h with bit 5 set, so that the palette
// stays connected to the display while the index is written.
constexpr uint16_t kAttrPort = 0x3C0;
constexpr uint8_t kAttrPanningIndex = 0x33;
// Input status 1 (CRTC port + 6), bit 3: vertical retrace in progress.
constexpr uint8_t kStatusRetrace = 0x08;
// A retrace comes 60 times a second on the monitor; an emulated adapter whose
// status bit never moves must not hang the program, so a wait gives up after
// this many reads (far more than a frame takes).
constexpr uint32_t kRetraceWaitLimit = 1u << 21;

// A set-and-mask write: the read loads the latches with the old pixels, the
// write combines them with set/reset under the bit mask.
inline void ReadWrite(uint16_t ofs) {
    (void)pc::MemB(kVideoSeg, ofs);
    pc::SetMemB(kVideoSeg, ofs, 0xFF);
}

void WaitRetrace(uint16_t statusPort, bool inRetrace) {
    for (uint32_t n = 0; n < kRetraceWaitLimit; ++n) {
        if (((pc::PortIn(statusPort) & kStatusRetrace) != 0) == inRetrace) return;
    }
}

uint16_t BigEndian(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace

void SetGraphicsReg(uint8_t index, uint8_t value) {
    pc::PortOutW(kGcPort, static_cast<uint16_t>(value << 8 | index));
}

void SetMapMask(uint8_t planes) {
    pc::PortOutW(kSeqPort, static_cast<uint16_t>(planes << 8 | kSeqMapMask));
}

void SetRasterOp(uint8_t op) {
    RasterOp = static_cast<uint8_t>((op & 0x03) * 8);
}

void BeginDraw() {
    SetGraphicsReg(kGcMode, 0x00);
    SetGraphicsReg(kGcDataRotate, RasterOp);
    SetGraphicsReg(kGcEnableSetReset, 0x0F);
}

void EndDraw() {
    SetGraphicsReg(kGcEnableSetReset, 0x00);
    SetGraphicsReg(kGcDataRotate, 0x00);
    SetGraphicsReg(kGcMode, 0x00);
    SetGraphicsReg(kGcBitMask, 0xFF);
}

void DrawHLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour, uint8_t pattern) {
    if (length == 0) return;
    uint16_t ofs = static_cast<uint16_t>(y * 80 + x / 8);
    const unsigned s = x % 8;
    const unsigned room = 8 - s;
    uint8_t mask = static_cast<uint8_t>(pattern & (0xFF >> s));
    unsigned first = room;
    if (length <= room) {
        mask = static_cast<uint8_t>(mask & (0xFF << (room - length)));
        first = length;
    }
    SetGraphicsReg(kGcSetReset, colour);
    SetGraphicsReg(kGcBitMask, mask);
    ReadWrite(ofs++);
    const unsigned rest = length - first;
    SetGraphicsReg(kGcBitMask, pattern);
    // The whole bytes of the run in one string move, each read then written.
    pc::MoveVideoBytes(ofs, ofs, static_cast<uint16_t>(rest / 8));
    ofs = static_cast<uint16_t>(ofs + rest / 8);
    if (rest % 8 != 0) {
        SetGraphicsReg(kGcBitMask, static_cast<uint8_t>(pattern & (0xFF << (8 - rest % 8))));
        ReadWrite(ofs);
    }
}

void DrawVLine(uint16_t x, uint16_t y, uint16_t length, uint8_t colour) {
    if (length != 0) {
        SetGraphicsReg(kGcBitMask, static_cast<uint8_t>(0x80 >> (x % 8)));
        SetGraphicsReg(kGcSetReset, colour);
        uint16_t ofs = static_cast<uint16_t>(y * 80 + x / 8);
        for (uint16_t i = 0; i < length; ++i) {
            ReadWrite(ofs);
            ofs = static_cast<uint16_t>(ofs + 80);
        }
    }
    SetGraphicsReg(kGcSetReset, 0);
}

void FrameRect(const Rect& rect, uint8_t colour) {
    BeginDraw();
    uint16_t x1 = rect.X1, y1 = rect.Y1, x2 = rect.X2, y2 = rect.Y2;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Each outline pixel is written once, so an XOR outline drawn twice vanishes.
    DrawHLine(x1, y1, static_cast<uint16_t>(x2 - x1 + 1), colour, 0xFF);
    if (y2 > y1)
        DrawVLine(x2, static_cast<uint16_t>(y1 + 1), static_cast<uint16_t>(y2 - y1), colour);
    if (y2 != y1 && x2 != x1) DrawHLine(x1, y2, static_cast<uint16_t>(x2 - x1), colour, 0xFF);
    if (x1 != x2 && y2 - y1 > 1) {
        DrawVLine(x1, static_cast<uint16_t>(y1 + 1), static_cast<uint16_t>(y2 - y1 - 1), colour);
    }
    EndDraw();
}

void FillRect(const Rect& rect, const FillPattern& pattern, uint8_t fillColour,
              uint8_t frameColour) {
    FrameRect(rect, frameColour);
    // Without two columns and two lines between the corners there is no
    // interior; a width of X2 - X1 - 1 taken in 16 bits would otherwise turn
    // a one-column rectangle into a 65,535-pixel line.
    if (rect.X2 < rect.X1 + 2 || rect.Y2 < rect.Y1 + 2) return;
    BeginDraw();
    const uint16_t width = static_cast<uint16_t>(rect.X2 - rect.X1 - 1);
    unsigned k = 0;
    for (uint32_t y = rect.Y1 + 1u; y < rect.Y2; ++y, ++k) {
        DrawHLine(static_cast<uint16_t>(rect.X1 + 1), static_cast<uint16_t>(y), width, fillColour,
                  pattern[k % 8]);
    }
    EndDraw();
}

void ClearScreen(uint8_t colour) {
    SetGraphicsReg(kGcSetReset, colour);
    SetGraphicsReg(kGcEnableSetReset, 0x0F);
    // The plain writes rely on the default bit mask FFh and function replace,
    // so the latches play no part.
    uint32_t bytes = static_cast<uint32_t>(ScreenHeight) * 80;
    if (bytes > 0x10000) bytes = 0x10000;
    for (uint32_t ofs = 0; ofs < bytes; ++ofs) {
        pc::SetMemB(kVideoSeg, static_cast<uint16_t>(ofs), 0xFF);
    }
    SetGraphicsReg(kGcEnableSetReset, 0x00);
}

void DrawImage(uint16_t x, uint16_t y, uint8_t transparent, const uint8_t* image) {
    uint32_t length = ImageBlockLength(image);
    DrawImage(x, y, transparent, image, length != 0 ? length : kMaxImageLength);
}

void DrawImage(uint16_t x, uint16_t y, uint8_t transparent, const uint8_t* image, uint32_t length) {
    if (image == nullptr || length < 4) return;
    BeginDraw();
    const uint32_t width = BigEndian(image);
    const uint32_t height = BigEndian(image + 2);
    uint32_t column = 0, row = 0;
    for (uint32_t pos = 4; row < height && pos + 2 <= length; pos += 2) {
        const uint16_t run = BigEndian(image + pos);
        const uint8_t c = static_cast<uint8_t>(run >> 12);
        const uint16_t n = run & 0x0FFF;
        if (c != transparent) {
            DrawHLine(static_cast<uint16_t>(x + column), static_cast<uint16_t>(y + row), n, c,
                      0xFF);
        }
        // A row ends as soon as its runs reach the width: a run never
        // continues into the next row.
        column += n;
        if (column >= width) {
            column = 0;
            ++row;
        }
    }
    EndDraw();
}

void MeasureScreen() {
    pc::Registers r;
    r.ax = 0x0F00;  // int 10h function 0Fh: current video mode in AL
    pc::Intr(0x10, r);
    const uint8_t mode = r.al();
    uint16_t width = 320, height = 200;
    if (mode == 0x0F || mode == 0x10) height += 150;
    if (mode == 0x11 || mode == 0x12) height += 280;
    if (mode == 0x06 || mode == 0x0A || (mode >= 0x0E && mode <= 0x12)) width += 320;
    ScreenWidth = width;
    ScreenHeight = height;
}

void SetDisplayStart(uint16_t x, uint16_t y, uint16_t bytesPerLine) {
    DisplayStartX = x;
    DisplayStartY = y;
    const uint8_t mode = pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs);
    uint16_t start;
    uint8_t pan, preset;
    if (mode > 7) {
        start = static_cast<uint16_t>(y * bytesPerLine + x / 8);
        pan = x % 8;
        preset = 0;
    } else {
        const bool nineDots = mode == 7 || (pc::MemB(pc::kBiosDataSeg, pc::kVideoFlagsOfs) & 1);
        const uint16_t charWidth = nineDots ? 9 : 8;
        const uint16_t q = x / charWidth, r = x % charWidth;
        // Nine-dot characters pan one step late: 8 stands for no shift.
        pan = static_cast<uint8_t>(nineDots ? (r == 0 ? 8 : r - 1) : r);
        uint16_t charHeight = pc::MemB(pc::kBiosDataSeg, pc::kCharHeightOfs);
        if (charHeight == 0) charHeight = 16;
        start = static_cast<uint16_t>(static_cast<uint16_t>(y / charHeight * bytesPerLine) / 2 + q);
        preset = static_cast<uint8_t>(y % charHeight);
    }
    uint16_t crtc = pc::MemW(pc::kBiosDataSeg, pc::kCrtcPortOfs);
    if (crtc == 0) crtc = 0x3D4;
    const uint16_t status = static_cast<uint16_t>(crtc + 6);
    const bool wasEnabled = pc::InterruptsEnabled();

    // The start address is latched by the CRTC at the start of a retrace, so
    // it is written during the display; the panning takes effect at once, so
    // it is written inside the following retrace. The picture never tears.
    WaitRetrace(status, true);
    WaitRetrace(status, false);
    pc::DisableInterrupts();
    pc::PortOutW(crtc, static_cast<uint16_t>((start >> 8) << 8 | kCrtcStartHigh));
    pc::PortOutW(crtc, static_cast<uint16_t>((start & 0xFF) << 8 | kCrtcStartLow));
    if (wasEnabled) pc::EnableInterrupts();
    WaitRetrace(status, true);
    pc::DisableInterrupts();
    pc::PortOutW(crtc, static_cast<uint16_t>(preset << 8 | kCrtcPresetRowScan));
    (void)pc::PortIn(status);  // the attribute flip-flop to "index"
    pc::PortOut(kAttrPort, kAttrPanningIndex);
    pc::PortOut(kAttrPort, pan);
    if (wasEnabled) pc::EnableInterrupts();
}
