#include "widgets/halves.h"

#include "graphics/draw.h"
#include "graphics/resources.h"
#include "state/globals.h"
#include "textmode/clock.h"

volatile uint8_t ShiftHeld = 0;
volatile uint8_t RightButtonHeld = 0;
volatile uint8_t LowerHalfWanted = 0;
uint8_t LowerHalfShown = 0;
PointerLimitsRecord PointerLimits = {0, 0, 0, 0};
pc::FarPtr SavedKeyboardVector;
MenuMouse Mouse;

namespace {

constexpr uint8_t kKeyboardInterrupt = 0x09;
// The lower half starts this many lines further down the 760-line picture.
constexpr uint16_t kHalfOffset = 280;
constexpr uint16_t kPointerBufferOffset = 0xF000;
// Mouse driver event mask: right button pressed (bit 3), released (bit 4).
constexpr uint16_t kRightButtonEvents = 0x18;
constexpr uint8_t kRightButtonSelector = 0x4D;

// Rows: Arrow Mouse off upper, off lower, on upper, on lower. The lower rows
// are not the upper rows moved by 280; they keep the image inside the picture.
constexpr PointerLimitsRecord kLimits[2][2] = {
    {{14, 15, 607, 449}, {14, 294, 607, 727}},
    {{3, 4, 615, 456}, {3, 283, 615, 735}},
};

struct PointerShape {
    int block;
    uint16_t hotX, hotY;
    uint8_t transparent;
};
constexpr PointerShape kShapes[2] = {
    {1, 14, 13, 15},  // the default pointer
    {2, 3, 4, 0},     // the arrow
};

}  // namespace

// Bit 0 right Shift, bit 1 left Shift of the BIOS keyboard flags.
uint8_t ShiftFromBiosFlags() {
    return (pc::MemB(pc::kBiosDataSeg, pc::kKbdFlagsOfs) & 0x03) != 0 ? 1 : 0;
}

void MenuMouse::GetPosition(uint16_t& outX, uint16_t& outY) {
    ClampedPosition(outX, outY);
}

void InstallInputHooks() {
    RightButtonHeld = Mouse.ButtonDown(kRightButtonSelector) ? 1 : 0;
    ShiftHeld = ShiftFromBiosFlags();
    LowerHalfWanted = (ShiftHeld || RightButtonHeld) ? 1 : 0;
    SetVector(kKeyboardInterrupt, pc::RegisterFarProc(&KeyboardHook));
    Mouse.SetEventHandler(kRightButtonEvents, pc::RegisterFarProc(&RightButtonHandler));
}

void RemoveInputHooks() {
    SetVector(kKeyboardInterrupt, SavedKeyboardVector);
    Mouse.SetEventHandler(0, pc::RegisterFarProc(&RightButtonHandler));
}

void ToggleMenuHalf(bool redrawPointer) {
    uint16_t x = Mouse.x, y = Mouse.y;
    Mouse.GetPosition(x, y);
    LowerHalfShown = DisplayStartY == 0 ? 1 : 0;
    if (redrawPointer) Mouse.ErasePointer();
    ApplyPointerLimits();
    SetDisplayStart(0, static_cast<uint16_t>(LowerHalfShown * kHalfOffset), 80);
    // The same place on the display is 280 lines further on in the picture
    // when the lower half is shown; the driver clamps to the new limits.
    uint16_t newY = LowerHalfShown ? static_cast<uint16_t>(y + kHalfOffset)
                                   : static_cast<uint16_t>(y - kHalfOffset);
    Mouse.SetPosition(x, newY);
    if (redrawPointer) Mouse.DrawPointer();
}

void SyncMenuHalf(bool allowed, bool redrawPointer) {
    if (allowed && LowerHalfWanted != LowerHalfShown) ToggleMenuHalf(redrawPointer);
}

void ApplyPointerLimits() {
    const PointerLimitsRecord& l =
        kLimits[SettingsBlock.ArrowMouse ? 1 : 0][LowerHalfShown ? 1 : 0];
    SetPointerLimits(l.minX, l.minY, l.maxX, l.maxY);
}

void SetPointerLimits(uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY) {
    Mouse.SetLimits(minX, minY, maxX, maxY);
    PointerLimits = {minX, minY, maxX, maxY};
}

void ClampedPosition(uint16_t& x, uint16_t& y) {
    if (!Mouse.present) return;
    pc::Registers r;
    r.ax = 0x0003;
    pc::Intr(0x33, r);
    x = r.cx;
    if (x < PointerLimits.minX) x = PointerLimits.minX;
    if (x > PointerLimits.maxX) x = PointerLimits.maxX;
    y = r.dx;
    if (y < PointerLimits.minY) y = PointerLimits.minY;
    if (y > PointerLimits.maxY) y = PointerLimits.maxY;
}

void SelectPointerShape() {
    const PointerShape& s = kShapes[SettingsBlock.ArrowMouse ? 1 : 0];
    Mouse.SetPointerImage(ResourceBlocks[s.block]);
    Mouse.SetupPointer(kPointerBufferOffset, s.hotX, s.hotY, s.transparent);
}

void KeyboardHook(pc::Registers& regs) {
    // The previous routine runs on a copy, so the interrupted code gets its
    // registers back unchanged; the flags are read only after it returned,
    // so they already include the key just pressed or released.
    pc::Registers chained = regs;
    pc::CallFar(SavedKeyboardVector, chained);
    ShiftHeld = ShiftFromBiosFlags();
    LowerHalfWanted = (ShiftHeld || RightButtonHeld) ? 1 : 0;
}

void RightButtonHandler(pc::Registers& regs) {
    RightButtonHeld = (regs.bx & 0x02) != 0 ? 1 : 0;
    LowerHalfWanted = (RightButtonHeld || ShiftHeld) ? 1 : 0;
}
