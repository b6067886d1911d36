#include "widgets/key_buttons.h"

#include "graphics/draw.h"
#include "graphics/panels.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "widgets/halves.h"

uint16_t DelayPasses = 0;

namespace {

constexpr uint8_t kFrame = 0, kShadow = 8, kFace = 7, kLight = 15;
constexpr uint8_t kEscKey = 27;
constexpr uint8_t kInsertScan = 0x52;
constexpr int kEnterPicture = 17, kEscPicture = 18;

// One pass of the busy loop: four empty decrement steps, then one compare
// of a memory byte with a remembered value.
bool DelayPass(uint16_t seg, uint16_t ofs, uint8_t remembered) {
    volatile uint16_t steps = 4;
    while (steps != 0) steps = static_cast<uint16_t>(steps - 1);
    return pc::MemB(seg, ofs) == remembered;
}

}  // namespace

void KeyButton(int x, int y, uint8_t key, uint8_t firstZone) {
    Rect r;
    SetRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(x + 160),
            static_cast<uint16_t>(y + 62), r);
    DrawButton(r, kFrame, kShadow, kFace, kLight, true, true, false);
    if (key == kEscKey) {
        DrawImage(static_cast<uint16_t>(x + 7), static_cast<uint16_t>(y + 3), 7,
                  ResourceBlocks[kEscPicture]);
    } else {
        DrawImage(static_cast<uint16_t>(x + 4), static_cast<uint16_t>(y + 3), 7,
                  ResourceBlocks[kEnterPicture]);
    }
    ZoneList.AddZone(r, key == kInsertScan ? 1 : 0, key, firstZone);
}

void FlashButton(uint8_t key) {
    if (key == 0) return;
    const ClickZone* zone = ZoneTable[ZoneList.Found];
    if (zone == nullptr) return;
    const Rect area = zone->area;
    if (static_cast<uint16_t>(area.X1 + area.X2) == 0) return;
    DrawButton(area, kFrame, kShadow, kFace, kLight, false, false, true);
    DelayMs(50);
    DrawButton(area, kFrame, kShadow, kFace, kLight, true, false, true);
}

void ToggleButtonLook(const Rect& rect, uint8_t& pressed) {
    Mouse.ErasePointer();
    DrawButton(rect, kFrame, kShadow, kFace, kLight, pressed != 0, false, true);
    Mouse.DrawPointer();
    pressed = pressed ? 0 : 1;
}

// The passes are counted against the host clock over a quarter of a
// millisecond rather than against a timer tick, so a redraw (every start of
// the menu) never waits up to 55 ms for the tick to turn; DelayMs itself
// waits on the host clock and does not depend on the count.
void CalibrateDelay() {
    constexpr uint64_t kWindowUs = 250;
    const uint64_t start = pc::HostMicros();
    uint8_t remembered = pc::MemB(pc::kBiosDataSeg, pc::kTimerTicksOfs);
    uint32_t passes = 0;
    while (passes < 65535 / 4 && pc::HostMicros() - start < kWindowUs) {
        DelayPass(pc::kBiosDataSeg, pc::kTimerTicksOfs, remembered);
        ++passes;
    }
    passes *= 1000 / kWindowUs;
    DelayPasses = static_cast<uint16_t>(passes == 0 ? 1 : passes);
}

void DelayMs(uint16_t ms) {
    if (ms == 0) return;
    pc::HostSleepMs(ms);
}
