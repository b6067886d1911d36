// Saved screen regions and the drawn mouse pointer.
#pragma once

#include <cstdint>

#include "graphics/rect.h"
#include "input/keyboard_mouse.h"

constexpr int kRegionSlots = 24;
// Slots 1 to 24; each points at offset 2 of its block.
extern uint8_t* RegionStack[kRegionSlots + 1];
extern uint8_t RegionDepth;

void SaveRegion(const Rect& rect);
void RestoreRegion();

class PointerMouse : public MouseDevice {
  public:
    const uint8_t* image = nullptr;
    pc::FarPtr buffer;
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;
    uint16_t hotX = 0, hotY = 0;
    uint16_t savedOffset = 0;
    uint8_t transparent = 0;
    uint8_t rowBytes = 0;

    void SetPointerImage(const uint8_t* newImage);
    void SetupPointer(uint16_t bufferOffset, uint16_t newHotX, uint16_t newHotY,
                      uint8_t newTransparent);
    void DrawPointer();
    void ErasePointer();
    void TrackPointer();
};
