/*
 * Draws and waits for nothing; only ToggleButtonLook acts, flipping its pressed flag.
 */
#include "screens/key_buttons.h"

uint16_t DelayPasses = 0;

void KeyButton(int, int, uint8_t, uint8_t) {}
void FlashButton(uint8_t) {}
void ToggleButtonLook(const Rect&, uint8_t& pressed) {
    pressed = !pressed;
}
void CalibrateDelay() {}
void DelayMs(uint16_t) {}
