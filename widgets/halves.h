// Shift state, menu halves and mouse pointer control.
#pragma once

#include <cstdint>

#include "graphics/regions.h"
#include "platform/devices/cpu.h"

extern volatile uint8_t ShiftHeld;
extern volatile uint8_t RightButtonHeld;
extern volatile uint8_t LowerHalfWanted;
extern uint8_t LowerHalfShown;

struct PointerLimitsRecord {
    uint16_t minX, minY, maxX, maxY;
};
extern PointerLimitsRecord PointerLimits;
extern pc::FarPtr SavedKeyboardVector;

class MenuMouse : public PointerMouse {
  public:
    void GetPosition(uint16_t& outX, uint16_t& outY) override;
};
extern MenuMouse Mouse;

void InstallInputHooks();
void RemoveInputHooks();
void ToggleMenuHalf(bool redrawPointer);
void SyncMenuHalf(bool allowed, bool redrawPointer);
void ApplyPointerLimits();
void SetPointerLimits(uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY);
void ClampedPosition(uint16_t& x, uint16_t& y);
// 1 while either Shift key is held, from the BIOS keyboard flags at 0040:0017.
uint8_t ShiftFromBiosFlags();
void SelectPointerShape();

// Interrupt-time routines.
void KeyboardHook(pc::Registers& regs);
void RightButtonHandler(pc::Registers& regs);
