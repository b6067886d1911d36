#include "input/keyboard_mouse.h"

#include "platform/devices/cpu.h"
#include "state/globals.h"

namespace {

constexpr uint8_t kKeyboardBios = 0x16;
constexpr uint8_t kMouseDriver = 0x33;
constexpr uint8_t kLeftButtonSelector = 0x4B;

// Splits a BIOS key word (AH scan code, AL character) by the program's rule:
// a key without a character travels as its scan code with ExtendedKey set.
uint8_t TakeKeyWord(const pc::Registers& r) {
    if (r.al() != 0) {
        ExtendedKey = 0;
        return r.al();
    }
    ExtendedKey = 1;
    return r.ah();
}

pc::Registers MouseCall(uint16_t function) {
    pc::Registers r;
    r.ax = function;
    return r;
}

}  // namespace

bool KeyWaiting() {
    pc::Registers r;
    r.ax = 0x0100;  // int 16h function 01h: check for keystroke, ZF set when none
    pc::Intr(kKeyboardBios, r);
    return !r.zero;
}

bool PollKey(uint8_t& code) {
    if (!KeyWaiting()) return false;
    code = ReadKeyCode();
    return true;
}

uint8_t ReadKeyCode() {
    pc::Registers r;
    r.ax = 0x0000;  // int 16h function 00h: wait for and read a keystroke
    pc::Intr(kKeyboardBios, r);
    return TakeKeyWord(r);
}

void FlushKeyboard() {
    uint8_t discarded = 0;
    while (PollKey(discarded)) {
    }
}

bool KeyInSets(KeySet extendedSet, KeySet plainSet, uint8_t code) {
    return ExtendedKey ? extendedSet.Has(code) : plainSet.Has(code);
}

void MouseDevice::GetPosition(uint16_t& outX, uint16_t& outY) {
    if (!present) return;
    pc::Registers r = MouseCall(0x0003);
    pc::Intr(kMouseDriver, r);
    outX = r.cx;
    outY = r.dx;
}

void MouseDevice::Init() {
    present = 0;
    // An empty vector would send the reset into address 0000:0000, so the
    // driver is asked only when something is installed at 0000:00CC.
    if (pc::ReadFarPtr(0, kMouseDriver * 4).IsNull()) return;
    pc::Registers r = MouseCall(0x0000);
    pc::Intr(kMouseDriver, r);
    present = r.ax != 0 ? 1 : 0;
}

void MouseDevice::Show() {
    if (!present) return;
    pc::Registers r = MouseCall(0x0001);
    pc::Intr(kMouseDriver, r);
}

void MouseDevice::Hide() {
    if (!present) return;
    pc::Registers r = MouseCall(0x0002);
    pc::Intr(kMouseDriver, r);
}

void MouseDevice::SaveSpeed() {
    if (!present) return;
    pc::Registers r = MouseCall(0x001B);
    pc::Intr(kMouseDriver, r);
    hSpeed = r.bx;
    vSpeed = r.cx;
    threshold = r.dx;
}

void MouseDevice::SetMickeyRatio(uint16_t h, uint16_t v, uint16_t extra) {
    if (!present) return;
    pc::Registers r = MouseCall(0x000F);
    r.cx = h;
    r.dx = v;
    r.bx = extra;
    pc::Intr(kMouseDriver, r);
}

// The three words were read with function 001Bh (sensitivity), so they go
// back through its counterpart 001Ah; handing them to the mickey ratio
// function would give the driver sensitivities as pixel ratios.
void MouseDevice::RestoreSpeed() {
    if (!present) return;
    pc::Registers r = MouseCall(0x001A);
    r.bx = hSpeed;
    r.cx = vSpeed;
    r.dx = threshold;
    pc::Intr(kMouseDriver, r);
}

void MouseDevice::SetPosition(uint16_t newX, uint16_t newY) {
    if (!present) return;
    pc::Registers r = MouseCall(0x0004);
    r.cx = newX;
    r.dx = newY;
    pc::Intr(kMouseDriver, r);
}

void MouseDevice::RefreshPosition() {
    GetPosition(x, y);
}

void MouseDevice::SetEventHandler(uint16_t mask, pc::FarPtr handler) {
    if (!present) return;
    pc::Registers r = MouseCall(0x000C);
    r.cx = mask;
    r.es = handler.seg;
    r.dx = handler.ofs;
    pc::Intr(kMouseDriver, r);
}

void MouseDevice::SetLimits(uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY) {
    if (!present) return;
    pc::Registers r = MouseCall(0x0007);
    r.cx = minX;
    r.dx = maxX;
    pc::Intr(kMouseDriver, r);
    r = MouseCall(0x0008);
    r.cx = minY;
    r.dx = maxY;
    pc::Intr(kMouseDriver, r);
}

bool MouseDevice::ButtonDown(uint8_t selector) {
    if (!present) return false;
    pc::Registers r = MouseCall(0x0003);
    pc::Intr(kMouseDriver, r);
    uint16_t bit = selector == kLeftButtonSelector ? 0x01 : 0x02;
    return (r.bx & bit) != 0;
}
