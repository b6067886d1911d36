#include "input/keyboard_mouse.h"

uint8_t ExtendedKey = 0;

bool KeyWaiting() {
    return false;
}
bool PollKey(uint8_t&) {
    return false;
}
uint8_t ReadKeyCode() {
    return 0;
}
void FlushKeyboard() {}
bool KeyInSets(KeySet extendedSet, KeySet plainSet, uint8_t code) {
    return ExtendedKey ? extendedSet.Has(code) : plainSet.Has(code);
}

void MouseDevice::GetPosition(uint16_t& outX, uint16_t& outY) {
    outX = x;
    outY = y;
}
void MouseDevice::Init() {}
void MouseDevice::Show() {}
void MouseDevice::Hide() {}
void MouseDevice::SaveSpeed() {}
void MouseDevice::SetMickeyRatio(uint16_t, uint16_t, uint16_t) {}
void MouseDevice::RestoreSpeed() {}
void MouseDevice::SetPosition(uint16_t, uint16_t) {}
void MouseDevice::RefreshPosition() {
    GetPosition(x, y);
}
void MouseDevice::SetEventHandler(uint16_t, pc::FarPtr) {}
void MouseDevice::SetLimits(uint16_t, uint16_t, uint16_t, uint16_t) {}
bool MouseDevice::ButtonDown(uint8_t) {
    return false;
}
