/*
 * Empties one quarter of the lettered menu entries, chosen by the keys 1 to 4 or by a click on the
 * matching button. DrawResetDialog saves the screen below the dialog and registers the buttons in
 * zone group 200; ResetPartOfMenu then waits on that group, removes the zones and restores the
 * screen before it clears the chosen slots. The change is made in memory and marked as unsaved.
 */
#include "screens/reset.h"

#include "actions/entries.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/panels.h"
#include "graphics/regions.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "state/globals.h"
#include "widgets/event_wait.h"
#include "widgets/halves.h"
#include "widgets/key_buttons.h"

namespace {

constexpr int kQuarters = 4;
constexpr int kQuarterSlots = 21;
constexpr uint8_t kFirstQuarterKey = '1';

const char* const QuarterLabels[kQuarters] = {"@1 Upper", "@2 Lower", "@3 Upper", "@4 Lower"};
// Text columns of the 16-pixel font.
const uint8_t QuarterColumns[kQuarters] = {19, 29, 41, 51};

uint16_t U16(int v) {
    return static_cast<uint16_t>(v);
}

// One of the two picture panels above the buttons.
void DrawPicturePanel(int x1, int x2, int imageX, uint16_t dialogY1, int block) {
    Rect panel{U16(x1), U16(dialogY1 + 25), U16(x2), U16(dialogY1 + 55)};
    DrawFlatFrame(panel, 0, 8, 7, 15, true);
    if (ResourceBlocks[block]) DrawImage(U16(imageX), U16(dialogY1 + 31), 7, ResourceBlocks[block]);
}

}  // namespace

void ClearMenuQuarters(uint8_t mask) {
    for (int q = 0; q < kQuarters; ++q) {
        if (!(mask & (1 << q))) continue;
        // Slots count from 1: mask 4 selects q = 2, which clears slots 43 to 63. Slot 85 belongs
        // to no quarter.
        for (int j = 1; j <= kQuarterSlots; ++j) {
            MenuEntry& e = EntryTable[kQuarterSlots * q + j];
            // A zero length empties the text; the characters behind it stay in the record.
            e.MenuName.Length = 0;
            e.FileName.Length = 0;
            e.Parameter.Length = 0;
        }
    }
}

void DrawResetDialog() {
    // The dialog moves by 15 rows of the 19-pixel font, its buttons by 18
    // rows of the 16-pixel one: 285 and 288 pixels.
    int row = LowerHalfShown ? 23 : 8;
    Rect dialog{124, U16(19 * row), 507, U16(19 * row + 200)};
    SaveRegion(dialog);
    DrawWellPanel(dialog, 0, 8, 6, 15, true);
    ScreenFont.DrawText(32, static_cast<uint8_t>(row + 9), 6, 15, 0, "RESET");
    KeyButton(dialog.X2 - 185, dialog.Y2 - 82, 27, 200);
    if (ResourceBlocks[12]) DrawImage(dialog.X1 + 35, dialog.Y2 - 84, 7, ResourceBlocks[12]);
    DrawPicturePanel(149, 306, 161, dialog.Y1, 10);
    DrawPicturePanel(325, 482, 334, dialog.Y1, 11);

    ScreenFont.InitRom();
    int buttonRow = LowerHalfShown ? 31 : 13;
    for (int i = 0; i < kQuarters; ++i) {
        int c = QuarterColumns[i];
        // Column 19 with button row 13 gives x 149 to 226 and y 218 to 245.
        Rect button{U16(8 * c - 3), U16(16 * buttonRow + 10), U16(8 * c + 74),
                    U16(16 * buttonRow + 37)};
        DrawButton(button, 0, 8, 7, 15, true, true, false);
        ScreenFont.DrawText(static_cast<uint8_t>(c + 2), static_cast<uint8_t>(buttonRow + 2), 7, 0,
                            4, QuarterLabels[i]);
        ZoneList.AddZone(button, 0, static_cast<uint8_t>(kFirstQuarterKey + i), 200);
    }
    // The button labels needed the 16-pixel ROM font; text drawn after the dialog expects the
    // 19-pixel glyphs again.
    ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
}

bool ResetPartOfMenu() {
    DrawResetDialog();
    uint8_t code = 0;
    WaitEvent(200, false, code);
    // Other codes, Esc among them, close the dialog without touching the entries.
    bool done = code >= kFirstQuarterKey && code < kFirstQuarterKey + kQuarters;
    ZoneList.ClearZones(200);
    RestoreRegion();
    if (!TaskScreenActive) SyncMenuHalf(true, false);
    if (done) {
        // Key '3' gives 1 << 2 = 4, the third quarter.
        ClearMenuQuarters(static_cast<uint8_t>(1 << (code - kFirstQuarterKey)));
        EntriesSaved = 0;
    }
    return done;
}
