#include "graphics/regions.h"

uint8_t* RegionStack[kRegionSlots + 1] = {};
uint8_t RegionDepth = 0;

void SaveRegion(const Rect&) {}
void RestoreRegion() {}

void PointerMouse::SetPointerImage(const uint8_t* newImage) {
    image = newImage;
}
void PointerMouse::SetupPointer(uint16_t, uint16_t, uint16_t, uint8_t) {}
void PointerMouse::DrawPointer() {}
void PointerMouse::ErasePointer() {}
void PointerMouse::TrackPointer() {}
