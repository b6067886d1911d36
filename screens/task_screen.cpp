/*
 * Runs the task screen as a loop over key codes. DrawTaskScreen paints the screen and registers
 * its buttons as zones of group 0, so that a click arrives from WaitEvent as the same code as the
 * matching key; RunTask then switches on that code. Tasks that replace the whole screen are
 * followed by a redraw, and Enter or Esc ends the loop, after which the main screen is rebuilt.
 * The three settings live in SettingsBlock and are reached by index 0 to 2.
 */
#include "screens/task_screen.h"

#include "actions/entries.h"
#include "actions/launch.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/panels.h"
#include "graphics/rect.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "input/keyboard_mouse.h"
#include "screens/doc_viewer.h"
#include "screens/help.h"
#include "screens/intro_about.h"
#include "screens/main_screen.h"
#include "screens/reset.h"
#include "screens/simple_tasks.h"
#include "state/globals.h"
#include "widgets/boxes.h"
#include "widgets/event_wait.h"
#include "widgets/halves.h"

// The order is that of F1 to F10: name n is drawn on the button whose code is 0x3B + n, so moving
// a name means moving its case in RunTask too.
const char* const TaskNames[10] = {
    "Help on Tasks", "Save Menu Entries",  "Load Menu Entries",  "Goto OS Shell", "View OS Screen",
    "Blank Screen",  "Reset Part of Menu", "Read Documentation", "About Dorvek",  "Park Harddisks",
};

namespace {

// Alt-I, Alt-A and Alt-P, in the order of the settings Intro, ArrowMouse, Verify.
constexpr uint8_t ToggleKeys[3] = {0x17, 0x1E, 0x19};

constexpr uint8_t kFrame = 0, kShadow = 8, kFace = 7, kLight = 15;

// Returns a reference, so Toggle writes straight into SettingsBlock. An index above 1 selects
// Verify.
uint8_t& Setting(uint8_t index) {
    switch (index) {
        case 0:
            return SettingsBlock.Intro;
        case 1:
            return SettingsBlock.ArrowMouse;
        default:
            return SettingsBlock.Verify;
    }
}

void Toggle(uint8_t index) {
    uint8_t& s = Setting(index);
    s = s ? 0 : 1;
}

Rect MakeRect(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    Rect r;
    SetRect(x1, y1, x2, y2, r);
    return r;
}

void RaisedButton(const Rect& r) {
    DrawButton(r, kFrame, kShadow, kFace, kLight, true, true, false);
}

// The full-screen tasks leave the display hidden and the zones of group 0
// cleared; clearing again first keeps the group from growing should one of
// them leave its zones behind.
void RedrawTaskScreen() {
    ZoneList.ClearZones(0);
    DrawTaskScreen();
}

void RunTask(uint8_t code) {
    switch (code) {
        case 0x3B:
            // The result is not used, so the screen is redrawn however the help ended.
            HelpScreens(0);
            RedrawTaskScreen();
            break;
        case 0x3C:
            if (!SaveEntries()) ErrorBox(LastError, ShortString());
            break;
        case 0x3D:
            ReloadEntries();
            break;
        case 0x3E:
            GotoOsShell();
            break;
        case 0x3F:
            if (ViewOsScreen()) RedrawTaskScreen();
            break;
        case 0x40:
            BlankScreen();
            break;
        case 0x41:
            if (ResetPartOfMenu()) ShowDisplay();
            break;
        case 0x42:
            if (ShowDocumentation()) RedrawTaskScreen();
            break;
        case 0x43:
            // When loading fails, AboutTask returns before ShowAbout clears the screen and its
            // zones, so no redraw is needed.
            if (AboutTask()) RedrawTaskScreen();
            break;
        case 0x44:
            ParkHarddisksTask();
            break;
        case 0x1E:
            Toggle(1);
            ApplyPointerLimits();
            SelectPointerShape();
            DrawSettingToggle(1);
            break;
        case 0x17:
            Toggle(0);
            DrawSettingToggle(0);
            break;
        case 0x19:
            Toggle(2);
            DrawSettingToggle(2);
            break;
        case 0x2D:
            ExitProgram();
            break;
        default:
            break;
    }
}

}  // namespace

void DrawSettingToggle(uint8_t index) {
    // Index 0, 1 and 2 give x = 24, 176 and 328, the columns DrawTaskScreen uses for the same
    // panels.
    uint16_t x = static_cast<uint16_t>(24 + 152 * index);
    Rect r = MakeRect(x, 308, static_cast<uint16_t>(x + 142), 411);
    // Both looks repaint the three outer pixel lines, so one replaces the other.
    if (Setting(index)) {
        DrawSunkenPanel(r, kFrame, kShadow, 3, kLight, false);
    } else {
        DrawFlatFrame(r, kFrame, kShadow, 3, kLight, false);
    }
}

void DrawTaskScreen() {
    HideDisplay();
    ClearScreen(3);
    // A checker of blue on cyan.
    FillRect(MakeRect(0, 0, 639, 479), HalftonePattern, 1, 1);
    DrawFlatFrame(MakeRect(24, 29, 615, 258), kFrame, kShadow, 3, kLight, true);
    DrawSunkenPanel(MakeRect(277, 84, 360, 203), kFrame, kShadow, kFace, kLight, true);

    Rect ret = MakeRect(504, 330, 615, 411);
    ZoneList.AddZone(ret, 0, 13, 0);
    RaisedButton(ret);
    ScreenFont.DrawText(68, 20, 7, 14, 15, ShortString("RETURN"));
    // A second zone on the same rectangle, so that Esc (27) is known to the zone list as well as
    // Enter (13).
    ZoneList.AddZone(ret, 0, 27, 0);

    // The task screen has only an upper half.
    if (LowerHalfShown) ToggleMenuHalf(false);

    DrawImage(272, 100, 7, ResourceBlocks[21]);
    ZoneList.AddKeyZone(1, 0x2D, 0);
    ScreenFont.DrawText(38, 10, 7, 14, 0, ShortString("TASKS"));
    FillRect(MakeRect(362, 127, 375, 140), SolidPattern, 3, 3);

    for (uint8_t n = 0; n < 10; ++n) {
        // Five buttons to a column: n = 7 gives column 48 and row 8, the label digit 8 and code
        // 0x42.
        uint8_t col = static_cast<uint8_t>(7 + 41 * (n / 5));
        uint8_t row = static_cast<uint8_t>(4 + 2 * (n % 5));
        Rect b;
        CellRect(col, row, 27, b);
        RaisedButton(b);
        // The key label is the digit (n + 1) mod 10, so F10 reads F0.
        ShortString label("@F@");
        label += static_cast<char>('0' + (n + 1) % 10);
        label += "  ";
        label += TaskNames[n];
        ScreenFont.DrawText(static_cast<uint8_t>(col + 2), row, 7, 8, 9, label);
        ZoneList.AddZone(b, 1, static_cast<uint8_t>(0x3B + n), 0);
    }

    for (uint8_t t = 0; t < 3; ++t) {
        uint16_t x = static_cast<uint16_t>(24 + 152 * t);
        DrawFlatFrame(MakeRect(x, 308, static_cast<uint16_t>(x + 142), 411), kFrame, kShadow, 3,
                      kLight, true);
        Rect lower = MakeRect(x, 416, static_cast<uint16_t>(x + 142), 447);
        RaisedButton(lower);
        DrawImage(static_cast<uint16_t>(x + 6), 322, 3, ResourceBlocks[7 + t]);
        // Drawn after the picture, since it repaints just the border lines of the panel framed
        // above.
        DrawSettingToggle(t);
        ZoneList.AddZone(lower, 1, ToggleKeys[t], 0);
    }
    ShowDisplay();
}

void TaskScreen() {
    ZoneList.ClearZones(0);
    DrawTaskScreen();
    // Set after the drawing, because DrawTaskScreen may still have to switch back to the upper
    // half and the halves do not switch while this is 1.
    TaskScreenActive = 1;
    const KeySet noKeys;
    const KeySet leaveKeys{13, 27};
    bool leave = false;
    while (!leave) {
        uint8_t code = 0;
        WaitEvent(0, false, code);
        // Decided before the task runs: a task leaves ExtendedKey as its own
        // last key set it.
        leave = KeyInSets(noKeys, leaveKeys, code);
        // Plain characters share these numbers: without the test a typed capital A, also 0x41,
        // would open the reset dialog.
        if (ExtendedKey == 1) RunTask(code);
    }
    HideDisplay();
    // Group 0 is emptied first because DrawMainScreen adds its own zones to the same group.
    ZoneList.ClearZones(0);
    RedrawMainScreen();
    TaskScreenActive = 0;
}
