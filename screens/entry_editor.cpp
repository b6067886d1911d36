#include "screens/entry_editor.h"

#include <string_view>

#include "actions/entries.h"
#include "actions/launch.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/panels.h"
#include "graphics/regions.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "input/keyboard_mouse.h"
#include "screens/main_screen.h"
#include "screens/simple_tasks.h"
#include "screens/strings.h"
#include "state/globals.h"
#include "widgets/event_wait.h"
#include "widgets/halves.h"
#include "widgets/key_buttons.h"

namespace {

// Plain key codes.
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlY = 25;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kSpace = 32;
// Scan codes of keys without a character.
constexpr uint8_t kAltC = 0x2E;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kInsert = 0x52;
constexpr uint8_t kDel = 0x53;

constexpr uint8_t kLeftButton = 0x4B;  // selector of Mouse.ButtonDown

constexpr Rect kDialogBand{14, 294, 626, 468};
constexpr Rect kSwitchButton{24, 424, 197, 458};
constexpr uint8_t kFields = 3;
// The width of each field on screen; the file name field is narrower than
// the entry's 70 characters.
constexpr uint8_t FieldWidths[kFields + 1] = {0, 20, 57, 30};
const char* const FieldLabels[kFields + 1] = {"", "Menu Name", "File Name", "Parameter"};

// The three texts of the line editor, each exactly its field's width.
struct EditorState {
    uint8_t field = 1;
    uint8_t cursor = 1;
    Rect cursorBar;
    ShortString text[kFields + 1];

    ShortString& Current() { return text[field]; }
    uint8_t Width() const { return FieldWidths[field]; }

    // One past the last non-blank character; 1 for a field of blanks.
    uint8_t EndPosition() const {
        const ShortString& t = text[field];
        uint8_t end = static_cast<uint8_t>(t.Size());
        while (end > 0 && t[end] == ' ') --end;
        return static_cast<uint8_t>(end + 1);
    }

    void DrawField(uint8_t f) const {
        ScreenFont.DrawText(18, static_cast<uint8_t>(17 + f), 7, 8, 8, text[f]);
    }

    // The bar covers the bottom line of the cursor's cell and the line below,
    // one pixel wider on the left; drawn in XOR, a second drawing erases it.
    void ToggleCursorBar() {
        SetRasterOp(3);
        FrameRect(cursorBar, 8);
        SetRasterOp(0);
    }
    void PlaceCursorBar() {
        cursorBar =
            Rect{static_cast<uint16_t>(8 * cursor + 127), static_cast<uint16_t>(19 * field + 322),
                 static_cast<uint16_t>(8 * cursor + 135), static_cast<uint16_t>(19 * field + 323)};
    }

    void GoToField(uint8_t f) {
        field = f;
        cursor = EndPosition();
    }

    // The characters from position `from` to the end of the field move one
    // place right; the last one drops out.
    void ShiftRight(uint8_t from) {
        ShortString& t = Current();
        for (uint8_t i = Width(); i > from; --i) t[i] = t[i - 1];
    }
    // The characters after position `at` move one place left over it; a
    // blank enters at the end of the field.
    void ShiftLeft(uint8_t at) {
        ShortString& t = Current();
        uint8_t w = Width();
        if (at > w) return;
        for (uint8_t i = at; i < w; ++i) t[i] = t[i + 1];
        t[w] = ' ';
    }

    void Type(uint8_t ch) {
        if (cursor > Width()) return;
        ShiftRight(cursor);
        Current()[cursor] = ch;
        ++cursor;
    }
};

void ShowCheckResult(const ShortString& fileName) {
    // Check what Insert would store, the name without its outer blanks, and
    // find it as choosing the entry would: the same extensions, the execute
    // bit, the directories of PATH for a bare name.
    ShortString name = fileName;
    TrimSpaces(name);
    ShortString program, extension;
    bool found = !name.Empty() && FindProgram(name, program, extension);
    // Both texts are ten characters, so each covers the other.
    ScreenFont.DrawText(43, 23, 7, 4, 4, found ? "File Found" : "Not Found ");
}

void StoreTexts(EditorState& s, MenuEntry& entry) {
    for (uint8_t f = 1; f <= kFields; ++f) TrimSpaces(s.text[f]);
    entry.MenuName = s.text[1];
    entry.FileName = s.text[2];
    entry.Parameter = s.text[3];
    EntriesSaved = 0;
}

// The editor's own wait: keys are read without the menu letters' case
// folding; only Esc, Insert and Alt-C have buttons to flash, and a click
// counts only on those three buttons.
uint8_t WaitEditorKey() {
    uint8_t code = 0;
    while (code == 0) {
        while (!KeyWaiting() && !Mouse.ButtonDown(kLeftButton)) Mouse.TrackPointer();
        if (KeyWaiting()) {
            code = ReadKeyCode();
            bool button = ExtendedKey ? (code == kInsert || code == kAltC) : code == kEsc;
            if (button) {
                Mouse.ErasePointer();
                uint8_t key = code;
                ZoneList.MatchKey(ExtendedKey, key, 100);
                FlashButton(key);
                Mouse.DrawPointer();
            }
        } else {
            code = TrackClick(100, false);
        }
    }
    return code;
}

// Acts on one key; returns true when the editor ends.
bool ApplyKey(EditorState& s, uint8_t code) {
    if (!ExtendedKey) {
        if (code >= kSpace) {
            s.Type(code);
        } else if (code == kBackspace) {
            if (s.cursor > 1) {
                s.ShiftLeft(static_cast<uint8_t>(s.cursor - 1));
                --s.cursor;
            }
        } else if (code == kCtrlY) {
            FillString(s.Current(), s.Width(), ' ');
            s.cursor = 1;
        } else if (code == kEnter) {
            s.GoToField(s.field == kFields ? 1 : s.field + 1);
        } else if (code == kEsc) {
            return true;
        }
        return false;
    }
    switch (code) {
        case kHome:
            s.cursor = 1;
            break;
        case kEnd:
            s.cursor = s.EndPosition();
            break;
        case kLeft:
            if (s.cursor > 1) --s.cursor;
            break;
        case kRight:
            if (s.cursor < s.EndPosition()) ++s.cursor;
            break;
        case kUp:
            s.GoToField(s.field == 1 ? kFields : s.field - 1);
            break;
        case kDown:
            s.GoToField(s.field == kFields ? 1 : s.field + 1);
            break;
        case kDel:
            s.ShiftLeft(s.cursor);
            break;
        case kAltC:
            ShowCheckResult(s.text[2]);
            break;
        case kInsert:
            return true;
        default:
            break;
    }
    return false;
}

bool RunLineEditor(MenuEntry& entry) {
    EditorState s;
    const std::string_view stored[kFields + 1] = {
        {}, entry.MenuName.View(), entry.FileName.View(), entry.Parameter.View()};
    for (uint8_t f = 1; f <= kFields; ++f) {
        FillString(s.text[f], 255, ' ');
        for (std::size_t i = 0; i < stored[f].size(); ++i)
            s.text[f].Chars[i] = static_cast<uint8_t>(stored[f][i]);
        s.text[f].SetLength(FieldWidths[f]);
        s.DrawField(f);
    }
    s.GoToField(1);

    for (;;) {
        s.PlaceCursorBar();
        s.ToggleCursorBar();
        Mouse.DrawPointer();
        uint8_t code = WaitEditorKey();
        Mouse.ErasePointer();
        s.ToggleCursorBar();
        bool done = ApplyKey(s, code);
        s.DrawField(s.field);
        if (done) {
            if (!ExtendedKey) return false;  // Esc
            StoreTexts(s, entry);
            return true;
        }
    }
}

}  // namespace

bool EditEntry(uint8_t slot) {
    // Only the 84 menu slots are edited; any other number would reach past
    // the table or into the shell's scratch entry.
    if (slot < 1 || slot > 84) return false;
    for (uint8_t f = 1; f <= kFields; ++f)
        ScreenFont.DrawText(7, static_cast<uint8_t>(17 + f), 7, 4, 4, FieldLabels[f]);
    KeyButton(446, 396, kEsc, 100);
    ScreenFont.DrawText(67, 23, 7, 14, 0, " Cancel");
    KeyButton(34, 396, kInsert, 100);
    ScreenFont.DrawText(16, 23, 7, 14, 0, " Insert");

    Rect r;
    CellRect(28, 23, 5, r);
    DrawSunkenPanel(r, 0, 8, 7, 15, true);
    ScreenFont.DrawText(29, 23, 7, 4, 4, CountWords[slot <= 42 ? 1 : 2]);

    CellRect(34, 23, 7, r);
    DrawButton(r, 0, 8, 7, 15, true, true, false);
    ZoneList.AddZone(r, 1, kAltC, 100);
    ScreenFont.DrawText(35, 23, 7, 0, 4, "Check");
    FrameRect(Rect{272, 435, 279, 436}, 0);  // underlines the C of the Alt-C shortcut

    CellRect(42, 23, 12, r);
    DrawFlatFrame(r, 0, 8, 7, 15, true);
    ScreenFont.DrawText(43, 23, 7, 4, 4, "...");

    bool stored = RunLineEditor(EntryTable[slot]);
    ZoneList.ClearZones(100);
    CalibrateDelay();
    return stored;
}

void SelectEntryToEdit() {
    SaveRegion(kDialogBand);
    DrawFlatFrame(kDialogBand, 0, 8, 6, 15, true);
    KeyButton(446, 396, kEsc, 100);
    ZoneList.CopyZones(0, 101, 42);
    DrawSunkenPanel(Rect{34, 318, 606, 384}, 0, 8, 7, 15, true);
    DrawButton(kSwitchButton, 0, 8, 7, 15, true, true, false);
    ScreenFont.DrawText(29, 19, 7, 14, 0, "Select entry to edit...");
    DrawMenuNamePicture();
    ZoneList.AddZone(kSwitchButton, 0, kSpace, 100);
    ZoneList.AddZone(kSwitchButton, 0, kTab, 100);

    uint8_t code = 0;
    for (;;) {
        WaitEvent(100, true, code);
        if (ExtendedKey || (code != kTab && code != kSpace)) break;
        ToggleMenu();
    }

    FillRect(kSwitchButton, SolidPattern, 6, 6);
    Rect pressed;
    if (const ClickZone* zone = ZoneTable[ZoneList.Found]) pressed = zone->area;
    ZoneList.ClearZones(100);

    int m = CurrentMenu;
    int slot = 0;
    if (!ExtendedKey && code >= 'A' && code <= 'U') slot = code - 1 - 42 * m;
    if (!ExtendedKey && code >= 'a' && code <= 'u') slot = code - 54 - 42 * m;
    if (slot >= 1 && slot <= 84) {
        DrawButton(pressed, 0, 8, 7, 15, false, false, true);
        bool stored = EditEntry(static_cast<uint8_t>(slot));
        DrawButton(pressed, 0, 8, 7, 15, true, false, true);
        if (stored) DrawMenuNames();
    }

    RestoreRegion();
    // The restored band shows the picture of the menu that was current when
    // the dialog opened.
    DrawMenuNamePicture();
    SyncMenuHalf(true, false);
}
