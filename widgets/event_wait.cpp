#include "widgets/event_wait.h"

#include "graphics/rect.h"
#include "graphics/zones.h"
#include "input/keyboard_mouse.h"
#include "state/globals.h"
#include "widgets/halves.h"
#include "widgets/key_buttons.h"

namespace {

constexpr uint8_t kLeftButtonSelector = 0x4B;

bool HalvesDiffer() {
    return LowerHalfShown != LowerHalfWanted;
}

}  // namespace

void WaitEvent(uint8_t firstZone, bool followShift, uint8_t& code) {
    Mouse.DrawPointer();
    code = 0;
    while (code == 0) {
        if (followShift && HalvesDiffer()) ToggleMenuHalf(true);
        if (KeyWaiting() || Mouse.ButtonDown(kLeftButtonSelector)) {
            // Asked again: a key wins over a button held in the same pass.
            if (KeyWaiting()) {
                code = ReadKeyEvent(firstZone);
            } else {
                code = TrackClick(firstZone, followShift);
            }
        } else {
            Mouse.TrackPointer();
        }
    }
    Mouse.ErasePointer();
}

uint8_t ReadKeyEvent(uint8_t firstZone) {
    Mouse.ErasePointer();
    uint8_t code = ReadKeyCode();
    // A menu letter's case comes from the shown half alone, never from Caps
    // Lock or the Shift state the keyboard delivered it with.
    if (ExtendedKey == 0 && code >= 'A' && code <= 'U') code = static_cast<uint8_t>(code + 0x20);
    if (LowerHalfShown && ExtendedKey == 0 && code >= 'a' && code <= 'u') {
        code = static_cast<uint8_t>(code - 0x20);
    }
    ZoneList.MatchKey(ExtendedKey, code, firstZone);
    FlashButton(code);
    Mouse.DrawPointer();
    return code;
}

uint8_t TrackClick(uint8_t firstZone, bool followShift) {
    uint8_t pressed = 0;
    uint16_t x = Mouse.x, y = Mouse.y;
    Mouse.GetPosition(x, y);
    uint8_t result = 0;
    ZoneList.ZoneAt(x, y, result, firstZone);

    if (result == 0) {
        while (Mouse.ButtonDown(kLeftButtonSelector)) {
            Mouse.TrackPointer();
            if (followShift && HalvesDiffer()) ToggleMenuHalf(true);
        }
        return 0;
    }

    // The area is taken before the first look at the button as well, so a
    // click released before this loop runs still counts where it landed.
    Rect area{};
    if (const ClickZone* zone = ZoneTable[ZoneList.Found]) area = zone->area;
    while (Mouse.ButtonDown(kLeftButtonSelector)) {
        if (const ClickZone* zone = ZoneTable[ZoneList.Found]) area = zone->area;
        if (followShift && HalvesDiffer()) ToggleMenuHalf(true);
        if (PointInRect(x, y, area) != (pressed != 0)) ToggleButtonLook(area, pressed);
        Mouse.TrackPointer();
        Mouse.GetPosition(x, y);
    }
    // Released off the button: the press is cancelled.
    if (!PointInRect(x, y, area)) result = 0;
    if (pressed) ToggleButtonLook(area, pressed);
    return result;
}
