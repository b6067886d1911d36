#include "graphics/regions.h"

#include "graphics/draw.h"
#include "platform/devices/cpu.h"
#include "platform/dos/runtime.h"

uint8_t* RegionStack[kRegionSlots + 1] = {};
uint8_t RegionDepth = 0;

namespace {

constexpr uint16_t kVideoSegment = kVideoSeg;
constexpr uint16_t kBytesPerLine = 80;

uint16_t GetWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// A push beyond the 24 slots is counted but not saved, and its restore only
// counts down, so later pairs of save and restore still match.
void SaveRegion(const Rect& rect) {
    RegionDepth = static_cast<uint8_t>(RegionDepth + 1);
    if (RegionDepth > kRegionSlots) return;

    uint32_t w = rect.X2 / 8 - rect.X1 / 8 + 1;
    uint32_t h = static_cast<uint32_t>(rect.Y2 - rect.Y1) + 1;
    uint32_t length = 4 * w * h + 10;
    // A heap block is at most 64 KiB; a larger area cannot be held.
    if (length > 0xFFFF) pc::RunError(203);
    auto* block = static_cast<uint8_t*>(pc::GetMem(static_cast<uint16_t>(length)));
    PutWord(block, static_cast<uint16_t>(length - 2));
    uint8_t* entry = block + 2;
    RegionStack[RegionDepth] = entry;

    uint16_t offset = static_cast<uint16_t>(rect.Y1 * kBytesPerLine + rect.X1 / 8);
    PutWord(entry, offset);
    PutWord(entry + 2, static_cast<uint16_t>(w));
    PutWord(entry + 4, static_cast<uint16_t>(h));
    uint8_t* data = entry + 6;
    for (uint32_t line = 0; line < h; ++line) {
        for (uint8_t p = 0; p < 4; ++p) {
            SetGraphicsReg(kGcReadMap, p);
            for (uint32_t b = 0; b < w; ++b) {
                *data++ = pc::MemB(kVideoSegment, static_cast<uint16_t>(offset + b));
            }
        }
        offset = static_cast<uint16_t>(offset + kBytesPerLine);
    }
    SetGraphicsReg(kGcReadMap, 0);
}

void RestoreRegion() {
    if (RegionDepth == 0) return;
    if (RegionDepth > kRegionSlots) {
        --RegionDepth;
        return;
    }
    uint8_t* entry = RegionStack[RegionDepth];
    uint16_t offset = GetWord(entry);
    uint16_t w = GetWord(entry + 2);
    uint16_t h = GetWord(entry + 4);
    const uint8_t* data = entry + 6;
    for (uint16_t line = 0; line < h; ++line) {
        for (uint8_t p = 0; p < 4; ++p) {
            SetMapMask(static_cast<uint8_t>(1 << p));
            for (uint16_t b = 0; b < w; ++b) {
                pc::SetMemB(kVideoSegment, static_cast<uint16_t>(offset + b), *data++);
            }
        }
        offset = static_cast<uint16_t>(offset + kBytesPerLine);
    }
    SetMapMask(0x0F);
    uint8_t* block = entry - 2;
    pc::FreeMem(block, static_cast<uint16_t>(GetWord(block) + 2));
    RegionStack[RegionDepth] = nullptr;
    --RegionDepth;
}

void PointerMouse::SetPointerImage(const uint8_t* newImage) {
    image = newImage;
}

void PointerMouse::SetupPointer(uint16_t bufferOffset, uint16_t newHotX, uint16_t newHotY,
                                uint8_t newTransparent) {
    if (!present) return;
    // The driver's own pointer stays hidden on the graphical screens, so its
    // masks only have to be harmless: screen mask all ones, cursor mask zero.
    uint8_t masks[64];
    for (int i = 0; i < 64; ++i) masks[i] = i < 32 ? 0xFF : 0x00;
    pc::CopyToLow(pc::kProgramDataSeg, pc::kPointerMaskOfs, masks, sizeof masks);
    pc::Registers r;
    r.ax = 0x0009;
    r.bx = newHotX;
    r.cx = newHotY;
    r.es = pc::kProgramDataSeg;
    r.dx = pc::kPointerMaskOfs;
    pc::Intr(0x33, r);

    imageWidth = image ? static_cast<uint16_t>(image[0] << 8 | image[1]) : 0;
    imageHeight = image ? static_cast<uint16_t>(image[2] << 8 | image[3]) : 0;
    buffer = pc::FarPtr{bufferOffset, kVideoSegment};
    rowBytes = static_cast<uint8_t>(imageWidth / 8 + 2);
    transparent = newTransparent;
    hotX = newHotX;
    hotY = newHotY;
}

// Write mode 1 stores the latches that the preceding read filled, so one
// byte move copies eight pixels in all four planes inside video memory.
void PointerMouse::DrawPointer() {
    if (!present) return;
    RefreshPosition();
    uint16_t left = static_cast<uint16_t>(x - hotX);
    uint16_t top = static_cast<uint16_t>(y - hotY);

    pc::DisableInterrupts();
    SetGraphicsReg(kGcMode, 0x01);
    savedOffset = static_cast<uint16_t>(top * kBytesPerLine + left / 8);
    uint16_t from = savedOffset;
    uint16_t to = buffer.ofs;
    for (uint16_t line = 0; line < imageHeight; ++line) {
        for (uint8_t b = 0; b < rowBytes; ++b) {
            pc::MemB(kVideoSegment, static_cast<uint16_t>(from + b));
            pc::SetMemB(buffer.seg, to++, 0);
        }
        from = static_cast<uint16_t>(from + kBytesPerLine);
    }
    SetGraphicsReg(kGcMode, 0x00);
    pc::EnableInterrupts();

    if (image) DrawImage(left, top, transparent, image);
}

void PointerMouse::ErasePointer() {
    if (!present) return;
    pc::DisableInterrupts();
    SetGraphicsReg(kGcMode, 0x01);
    uint16_t from = buffer.ofs;
    uint16_t to = savedOffset;
    for (uint16_t line = 0; line < imageHeight; ++line) {
        for (uint8_t b = 0; b < rowBytes; ++b) {
            pc::MemB(buffer.seg, from++);
            pc::SetMemB(kVideoSegment, static_cast<uint16_t>(to + b), 0);
        }
        to = static_cast<uint16_t>(to + kBytesPerLine);
    }
    SetGraphicsReg(kGcMode, 0x00);
    pc::EnableInterrupts();
}

void PointerMouse::TrackPointer() {
    if (!present) return;
    uint16_t newX = x, newY = y;
    GetPosition(newX, newY);
    // Only the sums are compared: a move that keeps x + y waits for the next one.
    if (static_cast<uint16_t>(x + y) != static_cast<uint16_t>(newX + newY)) {
        ErasePointer();
        DrawPointer();
    }
}
