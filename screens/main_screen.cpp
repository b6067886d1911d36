#include "screens/main_screen.h"

#include "actions/entries.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/panels.h"
#include "graphics/rect.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "screens/strings.h"
#include "state/globals.h"
#include "widgets/halves.h"
#include "widgets/key_buttons.h"

const uint8_t LetterColumn[3] = {3, 29, 55};
const uint8_t NameColumn[3] = {5, 31, 57};
const uint8_t HalfRow[2] = {2, 27};

namespace {

constexpr uint8_t kFrame = 0, kShadow = 8, kFace = 7, kLight = 15;
constexpr uint8_t kMenuColour = 6;
constexpr uint8_t kLabelInk = 8, kLetterInk = 4;
constexpr uint8_t kNameCells = 20;
constexpr uint8_t kLettersPerColumn = 7;

struct CommandButton {
    Rect area;
    int picture;
    uint16_t pictureX, pictureY;
    uint8_t keys[2];  // extended scan codes; 0 ends the list
};
constexpr CommandButton kCommandButtons[4] = {
    {{267, 304, 417, 374}, 20, 267, 309, {0x12, 0}},     // edit: Alt-E
    {{429, 304, 579, 374}, 21, 429, 310, {0x14, 0}},     // tasks: Alt-T
    {{267, 388, 417, 458}, 22, 267, 393, {0x23, 0x3B}},  // help: Alt-H, F1
    {{429, 388, 579, 458}, 23, 429, 393, {0x2D, 0}},     // exit: Alt-X
};
constexpr Rect kMenuSwitch = {14, 424, 209, 458};
constexpr Rect kLogoPanel = {14, 304, 209, 412};
constexpr uint16_t kNamePictureX = 34, kNamePictureY = 433;
constexpr Rect kNamePictureFace = {28, 428, 193, 454};
constexpr uint8_t kAltA = 0x1E, kF2 = 0x3C, kF10 = 0x44;

// The n-th button of a half (n = 0 for a .. 20 for u) runs down the columns.
uint8_t ButtonRow(int half, int k) {
    return static_cast<uint8_t>(HalfRow[half] + 2 * k);
}

}  // namespace

void DrawMainScreen() {
    const Rect whole = {0, 0, 639, 759};
    FillRect(whole, SolidPattern, 0, 0);
    // Every other pixel becomes the menu colour; the outline is solid colour 6.
    FillRect(whole, HalftonePattern, kMenuColour, kMenuColour);

    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < kLettersPerColumn; ++k) {
                uint8_t letter = static_cast<uint8_t>(kLettersPerColumn * i + k);
                uint8_t key = static_cast<uint8_t>((j == 0 ? 'a' : 'A') + letter);
                Rect r;
                CellRect(LetterColumn[i], ButtonRow(j, k), 24, r);
                DrawButton(r, kFrame, kShadow, kFace, kLight, true, true, false);
                ZoneList.AddZone(r, 0, key, 0);
                ShortString label("@");
                label += static_cast<char>('A' + letter);
                ScreenFont.DrawText(static_cast<uint8_t>(LetterColumn[i] + 1), ButtonRow(j, k),
                                    kFace, kLabelInk, kLetterInk, label);
            }
        }
    }

    DrawSunkenPanel(kLogoPanel, kFrame, kShadow, kFace, kLight, true);
    DrawImage(33, 308, 15, ResourceBlocks[3]);
    DrawImage(27, 367, 7, ResourceBlocks[4]);

    DrawButton(kMenuSwitch, kFrame, kShadow, kFace, kLight, true, true, false);
    ZoneList.AddZone(kMenuSwitch, 0, ' ', 0);
    ZoneList.AddZone(kMenuSwitch, 0, '\t', 0);

    for (const CommandButton& b : kCommandButtons) {
        DrawButton(b.area, kFrame, kShadow, kFace, kLight, true, true, false);
        DrawImage(b.pictureX, b.pictureY, 7, ResourceBlocks[b.picture]);
        for (uint8_t key : b.keys) {
            if (key != 0) ZoneList.AddZone(b.area, 1, key, 0);
        }
    }

    for (uint8_t key = kF2; key <= kF10; ++key) ZoneList.AddKeyZone(1, key, 0);
    ZoneList.AddKeyZone(1, kAltA, 0);
}

void DrawMenuNames() {
    const int s0 = 43 - 42 * (CurrentMenu ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < kLettersPerColumn; ++k) {
                int slot = s0 + 21 * j + kLettersPerColumn * i + k;
                const PStr<20>& name = EntryTable[slot].MenuName;
                // Always 20 cells, so a shorter name covers a longer one drawn before.
                ShortString cells;
                FillString(cells, kNameCells, ' ');
                for (std::size_t c = 0; c < name.Size(); ++c) cells.Chars[c] = name.Chars[c];
                ScreenFont.DrawText(static_cast<uint8_t>(NameColumn[i] + 1), ButtonRow(j, k), kFace,
                                    kLabelInk, kLetterInk, cells);
            }
        }
    }
    DrawMenuNamePicture();
}

void DrawMenuNamePicture() {
    // The name picture is drawn with a transparent colour over whatever the
    // face holds: the other menu's name, or the copy of the picture's lowest
    // rows that the pressed look of a flash leaves in the strip it uncovers.
    // So the face is cleared first, which a fresh button would have. The
    // cleared area is the face of the entry selection's narrower switch
    // button, which carries the picture at the same place while that dialog
    // is open; it holds every drawn pixel of both pictures and the strip
    // below them, so the main screen's wider face needs no more.
    FillRect(kNamePictureFace, SolidPattern, kFace, kFace);
    DrawImage(kNamePictureX, kNamePictureY, 15, ResourceBlocks[CurrentMenu ? 6 : 5]);
}

void ApplyMenuColour() {
    const MenuColour& c = MenuColours[CurrentMenu ? 1 : 0];
    for (int i = 0; i < 3; ++i) MenuPalette[kMenuColour][i] = c.Rgb[i];
    LoadPalette(MenuPalette);
}

void RedrawMainScreen() {
    DrawMainScreen();
    DrawMenuNames();
    CalibrateDelay();
    SyncMenuHalf(true, false);
    ShowDisplay();
}

void ToggleMenu() {
    HideDisplay();
    CurrentMenu = static_cast<uint8_t>(1 - CurrentMenu);
    ApplyMenuColour();
    DrawMenuNames();
    ShowDisplay();
}
