#include "graphics/palette.h"

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"

const MenuColour MenuColours[2] = {{3, {0, 42, 42}}, {3, {63, 35, 35}}};

namespace {

// int 10h function 1000h: attribute controller register BL := BH.
void SetPaletteRegister(uint8_t index, uint8_t value) {
    pc::Registers r;
    r.ax = 0x1000;
    r.bx = static_cast<uint16_t>(value << 8 | index);
    pc::Intr(0x10, r);
}

// Index 12h of the attribute controller is the colour plane enable register:
// with no plane enabled every pixel shows palette entry 0.
constexpr uint8_t kColourPlaneEnable = 0x12;

}  // namespace

void HideDisplay() {
    SetPaletteRegister(kColourPlaneEnable, 0x00);
}

void ShowDisplay() {
    SetPaletteRegister(kColourPlaneEnable, 0x0F);
}

void LoadPalette(const PaletteTable& table) {
    for (int i = 15; i >= 0; --i)
        SetPaletteRegister(static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    // Function 1012h reads its table through ES:DX, so the table goes to the
    // program's data area in low memory first.
    pc::CopyToLow(pc::kProgramDataSeg, pc::kPaletteTableOfs, table, sizeof(PaletteTable));
    pc::Registers r;
    r.ax = 0x1012;
    r.bx = 0;
    r.cx = 16;
    r.es = pc::kProgramDataSeg;
    r.dx = pc::kPaletteTableOfs;
    pc::Intr(0x10, r);
}
