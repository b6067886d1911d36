/*
 * Shows full-screen picture pages and holds them until a key or left click. The intro draws blocks
 * already held in ResourceBlocks, while AboutTask loads blocks 26 and 27 just for its page and
 * ShowAbout releases them once they are drawn. AboutTask reports failure through LastError, a box
 * and a false result, so its caller knows whether the screen was replaced.
 */
#include "screens/intro_about.h"

#include "formats/home_files.h"
#include "graphics/draw.h"
#include "graphics/palette.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "input/keyboard_mouse.h"
#include "platform/dos/dos.h"
#include "state/globals.h"
#include "widgets/boxes.h"
#include "widgets/halves.h"

namespace {

// The left button of Mouse.ButtonDown: the scan code of the Left-arrow key.
constexpr uint8_t kLeftButton = 0x4B;

constexpr Rect kUpperDisplay{0, 0, 639, 479};

void DrawBlock(uint16_t x, uint16_t y, uint8_t transparent, int block) {
    if (ResourceBlocks[block]) DrawImage(x, y, transparent, ResourceBlocks[block]);
}

}  // namespace

void WaitForKeyOrLeftClick() {
    while (!KeyWaiting() && !Mouse.ButtonDown(kLeftButton)) {
    }
    // A button still held here would end the next wait at once.
    while (Mouse.ButtonDown(kLeftButton)) {
    }
}

void ShowIntro() {
    FillRect(kUpperDisplay, SolidPattern, 7, 15);
    DrawBlock(40, 35, 7, 24);
    DrawBlock(40, 340, 7, 25);
    ShowDisplay();
    WaitForKeyOrLeftClick();
    FlushKeyboard();
}

bool AboutTask() {
    LastError = pc::FileReset(ResourceFile, (HomeDirectory + formats::kResourceFile).View(), 1,
                              pc::FileAccess::ReadOnly);
    if (LastError == 0) {
        uint16_t result = pc::FileSeek(ResourceFile, BlockOffset(26));
        // A failed seek skips both loads, and a failed block 26 skips block 27.
        for (int k = 26; k <= 27 && result == 0; ++k) result = LoadBlock(k);
        uint16_t closed = pc::FileClose(ResourceFile);
        // A short read would leave part of a picture undefined, so a failed
        // read counts like a failed open or close.
        LastError = result != 0 ? result : closed;
    }
    if (LastError == 0) {
        ShowAbout();
        return true;
    }
    // Block 26 may already be loaded when 27 fails, so both are released.
    ReleaseBlock(27);
    ReleaseBlock(26);
    ErrorBox(0, "Cannot load overlay file");
    return false;
}

void ShowAbout() {
    HideDisplay();
    ZoneList.ClearZones(0);
    uint16_t x = 0, y = 0;
    Mouse.GetPosition(x, y);
    FillRect(kUpperDisplay, SolidPattern, 7, 15);
    if (LowerHalfShown) ToggleMenuHalf(false);
    DrawBlock(350, 35, 15, 26);
    DrawBlock(35, 20, 7, 27);
    ReleaseBlock(26);
    ReleaseBlock(27);
    ShowDisplay();
    WaitForKeyOrLeftClick();
    Mouse.SetPosition(x, y);
    FlushKeyboard();
    HideDisplay();
}
