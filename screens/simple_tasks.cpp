#include "screens/simple_tasks.h"

#include <string>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/panels.h"
#include "graphics/regions.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "input/keyboard_mouse.h"
#include "platform/devices/cpu.h"
#include "platform/host/scrollback.h"
#include "screens/intro_about.h"
#include "screens/main_screen.h"
#include "state/globals.h"
#include "textmode/video.h"
#include "widgets/event_wait.h"
#include "widgets/halves.h"
#include "widgets/key_buttons.h"

const char* const CountWords[7] = {"None", "One", "Two", "Three", "Four", "Five", "Six"};

namespace {

constexpr uint8_t kFirstHardDisk = 0x80;
constexpr uint8_t kSecondHardDisk = 0x81;
constexpr uint8_t kGraphicsMode = 0x12;

// int 13h function 08h. The carry flag starts set, so that a vector nobody
// serves reads as a failed call instead of handing back the caller's DL.
pc::Registers ReadDriveParameters(uint8_t drive) {
    pc::Registers r;
    r.set_ah(0x08);
    r.set_dl(drive);
    r.carry = true;
    pc::Intr(0x13, r);
    return r;
}

// int 13h function 0Ch to the cylinder and head that function 08h reported
// as the highest; true when the seek succeeded.
bool SeekTo(uint8_t drive, const pc::Registers& parameters) {
    pc::Registers r;
    r.set_ah(0x0C);
    r.cx = parameters.cx;
    r.set_dh(parameters.dh());
    r.set_dl(drive);
    r.carry = true;
    pc::Intr(0x13, r);
    return !r.carry;
}

constexpr uint8_t kPgUpScan = 0x49;
constexpr uint8_t kPgDnScan = 0x51;

// Waits as BlankScreen does; Shift+PgUp and Shift+PgDn meanwhile move the
// DOS screen a page back into the last program's history and forward again
// to its last screen. Any other key, read here, or a left click ends the
// wait. Without history the two keys change nothing.
void ScrollOsScreenUntilOtherKey() {
    const uint32_t history = pc::ScrollbackRows();
    uint32_t back = 0;
    for (;;) {
        WaitForKeyOrLeftClick();
        if (!KeyWaiting()) return;
        const bool shift = ShiftFromBiosFlags() != 0;
        const uint8_t code = ReadKeyCode();
        if (!ExtendedKey || !shift || (code != kPgUpScan && code != kPgDnScan)) return;
        const uint32_t page = ScreenRows;
        uint32_t wanted = 0;
        if (code == kPgUpScan) {
            wanted = history - back < page ? history : back + page;
        } else {
            wanted = back < page ? 0 : back - page;
        }
        if (wanted == back) continue;
        back = wanted;
        RestoreTextAreaScrolled(1, back);
        RestoreCursorScrolled(back);
    }
}

}  // namespace

ShortString CountWord(uint8_t n) {
    if (n < 7) return ShortString(CountWords[n]);
    return ShortString(std::to_string(n));
}

void BlankScreen() {
    HideDisplay();
    uint16_t x = 0, y = 0;
    Mouse.GetPosition(x, y);
    WaitForKeyOrLeftClick();
    // The drawn pointer image still sits where the wait began.
    Mouse.SetPosition(x, y);
    FlushKeyboard();
    ShowDisplay();
}

bool ViewOsScreen() {
    if (LowerHalfShown) ToggleMenuHalf(false);
    uint16_t x = 0, y = 0;
    Mouse.GetPosition(x, y);
    SetVideoMode(StartVideoMode);
    LoadPalette(StandardPalette);
    ZoneList.ClearZones(0);
    RestoreTextArea(1);
    RestoreCursor();
    ScrollOsScreenUntilOtherKey();
    FlushKeyboard();
    SetVideoMode(kGraphicsMode);
    HideDisplay();
    ApplyPointerLimits();
    ApplyMenuColour();
    Mouse.SetPosition(x, y);
    ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
    return true;
}

void ParkHardDisks(uint8_t& detected, uint8_t& parked) {
    parked = 0;
    pc::Registers first = ReadDriveParameters(kFirstHardDisk);
    detected = first.carry ? 0 : first.dl();
    // The seek is made even when the parameters could not be read: a drive
    // that is not there refuses it.
    if (!SeekTo(kFirstHardDisk, first)) return;
    parked = 1;
    pc::Registers second = ReadDriveParameters(kSecondHardDisk);
    if (SeekTo(kSecondHardDisk, second)) parked = 2;
}

void ParkHarddisksTask() {
    uint8_t detected = 0, parked = 0;
    ParkHardDisks(detected, parked);

    uint8_t row = static_cast<uint8_t>(15 * LowerHalfShown + 6);
    Rect dialog{130, static_cast<uint16_t>(19 * row), 515, static_cast<uint16_t>(19 * row + 225)};
    SaveRegion(dialog);
    DrawWellPanel(dialog, 0, 8, 3, 15, true);
    if (ResourceBlocks[13]) DrawImage(dialog.X1 + 43, dialog.Y1 + 15, 7, ResourceBlocks[13]);
    KeyButton(dialog.X2 - 180, dialog.Y2 - 82, 27, 200);
    Rect panel{static_cast<uint16_t>(dialog.X1 + 20), static_cast<uint16_t>(dialog.Y1 + 85),
               static_cast<uint16_t>(dialog.X2 - 20), static_cast<uint16_t>(dialog.Y1 + 121)};
    DrawSunkenPanel(panel, 0, 8, 7, 15, true);
    ShortString text = "Harddisks Detected: " + CountWord(detected) + ", Parked: ";
    text += CountWord(parked);
    ScreenFont.DrawText(22, static_cast<uint8_t>(row + 6), 7, 4, 12, text);
    if (ResourceBlocks[14]) DrawImage(panel.X1 + 15, panel.Y2 + 26, 7, ResourceBlocks[14]);

    uint8_t code = 0;
    WaitEvent(200, false, code);
    RestoreRegion();
    SyncMenuHalf(!TaskScreenActive, false);
    ZoneList.ClearZones(200);
}
