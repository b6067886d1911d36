/*
 * Takes the program from a fresh state through its checks and graphics set-up into an endless key
 * loop. ProgramStart resets the shared state and enters RunMenu only if StartupChecks accepts the
 * command line, the resource file and the display. StartWord carries the start number through
 * these steps: bit 4000h skips display detection, bit 8000h asks for the intro, and the low twelve
 * bits are an error code shown once the menu is drawn. LastError is overwritten by one step after
 * another, so it must be tested before the next file call.
 */
#include "core/startup.h"

#include <cstring>

#include "actions/entries.h"
#include "actions/launch.h"
#include "actions/settings.h"
#include "formats/home_files.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/regions.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "input/keyboard_mouse.h"
#include "platform/devices/cpu.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "screens/doc_viewer.h"
#include "screens/entry_editor.h"
#include "screens/help.h"
#include "screens/intro_about.h"
#include "screens/main_screen.h"
#include "screens/reset.h"
#include "screens/simple_tasks.h"
#include "screens/task_screen.h"
#include "state/globals.h"
#include "textmode/clock.h"
#include "textmode/video.h"
#include "widgets/boxes.h"
#include "widgets/event_wait.h"
#include "widgets/halves.h"
#include "widgets/key_buttons.h"

// StartupChecks uses 0 for "passed" and returns before writing, so the empty first text is never
// printed.
const char* const StartupMessages[5] = {
    "",
    "No VGA Card detected. Please read documentation.",
    "\n\rDorvek overlay file. Please read documentation.",
    "Overlay file not found. Please read documentation.",
    "Directory path too long for DOS. Please read documentation.",
};

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The VGA display codes of int 10h function 1A00h: VGA with a monochrome or a
// colour display, MCGA with a monochrome or a colour display.
bool VgaDisplayCode() {
    pc::Registers r;
    r.ax = 0x1A00;
    pc::Intr(0x10, r);
    uint8_t code = r.bl();
    // AL comes back as 1Ah only where the BIOS supports the call; otherwise BL says nothing about
    // the display.
    return r.al() == 0x1A && (code == 0x07 || code == 0x08 || code == 0x0B || code == 0x0C);
}

}  // namespace

// One index walks the text, and either number form must reach the very end: "12x" stops at index 2
// and gives error 3.
NumberConversion ConvertNumber(std::string_view text) {
    NumberConversion result;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    auto fail = [&](std::size_t at) {
        result.value = 0;
        result.error = static_cast<uint16_t>(at + 1);
        return result;
    };
    if (i < text.size() && text[i] == '$') {
        ++i;
        std::size_t first = i;
        uint64_t v = 0;
        for (; i < text.size(); ++i) {
            int d = HexDigit(text[i]);
            if (d < 0) break;
            v = v * 16 + static_cast<uint64_t>(d);
            // Hexadecimal is a bit pattern: all 32 bits may be used.
            if (v > 0xFFFFFFFFull) return fail(i);
        }
        // A lone "$" has no digits and fails at position 2; "$12G" fails at position 4.
        if (i == first || i < text.size()) return fail(i);
        // The bits are kept and the sign follows from them, so "$FFFFFFFF" becomes -1.
        result.value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return result;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t first = i;
    uint64_t v = 0;
    // The negative range reaches one further, so "-2147483648" is accepted while "2147483648"
    // fails at its tenth character.
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        // Testing after each digit also keeps the 64-bit sum from overflowing on a long text.
        if (v > limit) return fail(i);
    }
    // Only leading blanks are skipped: "5 " fails at position 2.
    if (i == first || i < text.size()) return fail(i);
    // The negation is done in 64 bits because 2147483648 itself does not fit a signed 32-bit
    // value.
    result.value =
        negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return result;
}

// Returns 5 when both the EGA information call and the VGA display code answer, 3 or 4 when only
// the first does, and 2 when only the second does. With neither, video mode 7 gives 0 and other
// modes give 1. StartupChecks accepts 5 alone.
uint8_t DetectDisplay() {
    pc::Registers ega;
    ega.ax = 0x1200;
    ega.bx = 0x0010;  // BL = 10h: return EGA information
    ega.cx = 0xFFFF;
    pc::Intr(0x10, ega);
    // CX was preset to FFFFh, so an unchanged value means that the BIOS did not answer the call.
    if (ega.cx != 0xFFFF) {
        if (VgaDisplayCode()) return 5;
        pc::Registers again;
        again.ax = 0x1200;
        again.bx = 0x0010;
        again.cx = 0xFFFF;
        pc::Intr(0x10, again);
        return again.bl() == 0 ? 3 : 4;
    }
    if (VgaDisplayCode()) return 2;
    pc::Registers mode;
    mode.ax = 0x0F00;
    pc::Intr(0x10, mode);
    return mode.al() == 7 ? 0 : 1;
}

bool ResourceFilePresent() {
    pc::SearchRec found;
    // Attribute mask 3Fh lets the search match hidden, system and read-only files too.
    LastError = pc::FindFirst((HomeDirectory + formats::kResourceFile).View(), 0x3F, found);
    return LastError == 0;
}

bool StartupChecks() {
    EntriesSaved = 1;
    // Indexes 7 to 9 follow the seven marker bytes; these reads replace the initial values of
    // SettingsBlock.
    SettingsBlock.Intro = SettingsString[7];
    SettingsBlock.ArrowMouse = SettingsString[8];
    SettingsBlock.Verify = SettingsString[9];

    ShortString own = pc::ParamStr(0);
    HomeDirectory = own;
    // Ten characters is the length of "DV0594.EXE". The separator stays, so file names can be
    // appended directly: "C:\DORVEK\DV0594.EXE" leaves "C:\DORVEK\".
    HomeDirectory.SetLength(own.Size() >= 10 ? own.Size() - 10 : 0);

    NumberConversion n = ConvertNumber(pc::ParamStr(1).View());
    // Only the low 16 bits count: "$C000" is stored as -16384, with both flag bits set.
    StartWord = n.error == 0 ? static_cast<int16_t>(static_cast<uint16_t>(n.value & 0xFFFF)) : 0;
    LastError = n.error;

    bool vgaPassed = (StartWord & 0x4000) != 0 || DetectDisplay() == 5;

    // Keeps LastError nonzero, so a start without arguments is refused with message 2.
    if (pc::ParamCount() == 0) LastError = static_cast<uint16_t>(LastError + 1);

    // The first failed test picks the message. The number's error must be tested before
    // ResourceFilePresent, which overwrites LastError.
    int message = 0;
    // The files of the home are named by the program's own path less its
    // name, so an own path that a string cannot hold would name others.
    if (pc::ParamLength(0) > ShortString::Capacity) {
        message = 4;
    } else if (LastError != 0) {
        message = 2;
    } else if (!ResourceFilePresent()) {
        message = 3;
    } else if (!vgaPassed) {
        message = 1;
    }
    if (message == 0) return true;
    pc::WriteStdout(StartupMessages[message]);
    pc::WriteStdout("\r\n");
    return false;
}

void StartUp() {
    LastError = pc::FileReset(ResourceFile, (HomeDirectory + formats::kResourceFile).View(), 1,
                              pc::FileAccess::ReadOnly);
    // Nothing on the screen has changed yet, so the program can end here without restoring
    // anything.
    if (LastError != 0) pc::Halt(0);
    // Cursor, mode and text have to be saved before SetVideoMode replaces the screen.
    SaveCursor();
    StartVideoMode = GetVideoMode();
    SaveTextArea(1, 1, ScreenColumns, ScreenRows);
    for (int k = 0; k <= 23; ++k) LastError = LoadBlock(k);
    SetVideoMode(0x12);
    HideDisplay();
    SetCursor(1, 1);
    ZoneList.Init();
    Mouse.Init();
    ApplyPointerLimits();
    Mouse.SaveSpeed();
    // Must follow the mode change, since it asks the BIOS for the current mode; 12h gives 640 by
    // 480.
    MeasureScreen();
    Mouse.SetPosition(173, 356);
    Mouse.SetMickeyRatio(5, 5, 5);
    ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
    // The intro needs both the start flag and the setting. Its two blocks are loaded just for it,
    // while the resource file is still open.
    if ((StartWord & static_cast<int16_t>(0x8000)) != 0 && SettingsBlock.Intro != 0) {
        LoadPalette(IntroPalette);
        LastError = LoadBlock(24);
        LastError = LoadBlock(25);
        ShowIntro();
        ReleaseBlock(25);
        ReleaseBlock(24);
        HideDisplay();
    }
    // Drops the flag bits once they have been used: C005h leaves 5, the code RunMenu passes to
    // ErrorBox.
    StartWord = static_cast<int16_t>(StartWord & 0x0FFF);
    CalibrateDelay();
    LastError = pc::FileClose(ResourceFile);
    ApplyMenuColour();
}

void RunMenu() {
    StartUp();
    if (!LoadEntries()) ClearMenuQuarters(15);
    DrawMainScreen();
    DrawMenuNames();
    InstallInputHooks();
    SelectPointerShape();
    ShowDisplay();
    if (StartWord != 0) ErrorBox(static_cast<uint16_t>(StartWord), ShortString());
    // The loop has no exit, so the program can end only inside a call made from here.
    for (;;) {
        uint8_t code = 0;
        WaitEvent(0, true, code);
        DispatchKey(code);
    }
}

void DispatchKey(uint8_t code) {
    if (ExtendedKey == 0) {
        if (code == 0x09 || code == 0x20) {
            ToggleMenu();
        } else if (code >= 'a' && code <= 'u') {
            // Lower-case letters pick from UpperSlot and capitals from LowerSlot, each with an
            // index of 0 to 20: "c" and "C" both pass 2.
            RunEntry(UpperSlot(static_cast<uint8_t>(code - 'a')));
        } else if (code >= 'A' && code <= 'U') {
            RunEntry(LowerSlot(static_cast<uint8_t>(code - 'A')));
        }
        // Plain characters must not reach the scan codes below: "@" is 40h, which is also the code
        // of F6.
        return;
    }
    switch (code) {
        case 0x12:  // Alt-E
            SelectEntryToEdit();
            break;
        case 0x14:  // Alt-T
            TaskScreen();
            break;
        case 0x1E:  // Alt-A
            // Any nonzero value counts as on and turns to 0.
            SettingsBlock.ArrowMouse = SettingsBlock.ArrowMouse ? 0 : 1;
            ApplyPointerLimits();
            SelectPointerShape();
            break;
        case 0x23:  // Alt-H
        case 0x3B:  // F1
            if (HelpScreens(1)) RedrawMainScreen();
            break;
        case 0x2D:  // Alt-X
            ExitProgram();
            break;
        case 0x3C:  // F2
            if (!SaveEntries()) ErrorBox(LastError, ShortString());
            break;
        case 0x3D:  // F3
            if (ReloadEntries()) {
                HideDisplay();
                DrawMenuNames();
                SyncMenuHalf(true, false);
                ShowDisplay();
            }
            break;
        case 0x3E:  // F4
            GotoOsShell();
            break;
        case 0x3F:  // F5
            if (ViewOsScreen()) RedrawMainScreen();
            break;
        case 0x40:  // F6
            BlankScreen();
            break;
        case 0x41:  // F7
            if (ResetPartOfMenu()) {
                DrawMenuNames();
                SyncMenuHalf(true, false);
                ShowDisplay();
            }
            break;
        case 0x42:  // F8
            if (ShowDocumentation()) RedrawMainScreen();
            break;
        case 0x43:  // F9
            if (AboutTask()) RedrawMainScreen();
            break;
        case 0x44:  // F10
            ParkHarddisksTask();
            break;
        default:
            break;
    }
}

void InitUiState() {
    CurrentMenu = 1;
    TaskScreenActive = 0;
    LowerHalfShown = 0;
    // Interrupt 9 is the keyboard's; its vector is read here, before RunMenu installs the input
    // hooks.
    GetVector(9, SavedKeyboardVector);
}

void ProgramStart() {
    InitVideoState();
    ResetTextAreas();
    // The graphics state of a fresh start: display start 0, no saved regions,
    // raster operation replace, and colour 6 of the menu palette Menu One's.
    DisplayStartX = 0;
    DisplayStartY = 0;
    RegionDepth = 0;
    RasterOp = 0;
    std::memcpy(MenuPalette[6], MenuColours[1].Rgb, 3);
    InitUiState();
    if (StartupChecks()) RunMenu();
    // Reached only when the checks refuse the start, as RunMenu does not return.
    pc::Halt(0);
}
