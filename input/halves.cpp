/*
 * Defines the shared input state and the routines around it; SetPointerLimits stores its four
 * bounds, while the hook, menu-half and pointer-shape routines return without effect.
 */
#include "input/halves.h"

volatile uint8_t ShiftHeld = 0;
volatile uint8_t RightButtonHeld = 0;
volatile uint8_t LowerHalfWanted = 0;
uint8_t LowerHalfShown = 0;
PointerLimitsRecord PointerLimits = {0, 0, 0, 0};
pc::FarPtr SavedKeyboardVector;
MenuMouse Mouse;

// ClampedPosition writes neither argument, so the caller's variables keep their earlier values and
// must be initialised beforehand.
void MenuMouse::GetPosition(uint16_t& outX, uint16_t& outY) {
    ClampedPosition(outX, outY);
}

void InstallInputHooks() {}
void RemoveInputHooks() {}
void ToggleMenuHalf(bool) {}
void SyncMenuHalf(bool, bool) {}
void ApplyPointerLimits() {}
void SetPointerLimits(uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY) {
    PointerLimits = {minX, minY, maxX, maxY};
}
void ClampedPosition(uint16_t&, uint16_t&) {}
void SelectPointerShape() {}
void KeyboardHook(pc::Registers&) {}
void RightButtonHandler(pc::Registers&) {}
