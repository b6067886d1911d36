// Key buttons, button feedback and the millisecond delay.
#pragma once

#include <cstdint>

#include "graphics/rect.h"

extern uint16_t DelayPasses;

void KeyButton(int x, int y, uint8_t key, uint8_t firstZone);
void FlashButton(uint8_t key);
void ToggleButtonLook(const Rect& rect, uint8_t& pressed);
void CalibrateDelay();
void DelayMs(uint16_t ms);
