// A machine for in-process tests of the tasks, dialogs and help pages: mode
// 12h with the main screen drawn, resource blocks whose font can be read
// back from video memory, and fake_input.h over the machine's own keyboard
// BIOS and mouse driver, which runs the test's next step each time the
// program waits for input with the screen at rest. A step looks at the
// screen and gives the next input through the host's keyboard and mouse
// (Press, Type, Click), as a person would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/entries.h"
#include "core/startup.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/regions.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "input/keyboard_mouse.h"
#include "platform/devices/cpu.h"
#include "platform/devices/host_input.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "platform/dos/runtime.h"
#include "screens/main_screen.h"
#include "screens/task_screen.h"
#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "textmode/video.h"
#include "widgets/halves.h"

namespace tasks_test {

// Keys and clicks given through the host, at the moments fake_input.h runs
// the test's steps.
namespace scan = pc::scan;
using fake_input::host::Click;
using fake_input::host::Press;
using fake_input::host::PressF;
using fake_input::host::PressWith;
using fake_input::host::Type;

// ---------------------------------------------------------------------------
// What the screen shows.

inline uint8_t Pixel(int x, int y) {
    return pc::Vga().PixelAt(static_cast<uint32_t>(y * 80 + x / 8), 7 - x % 8);
}
// The colour plane enable register: 0 while the display is hidden.
inline bool DisplayShown() {
    return (pc::Vga().attr.plane_enable & 0x0F) != 0;
}
inline int ShownStartLine() {
    return pc::DisplayStartLine();
}
// The four planes of the 760-line picture, to compare a screen before and
// after a dialog.
inline std::vector<uint8_t> Planes() {
    std::vector<uint8_t> v;
    for (int p = 0; p < 4; ++p)
        v.insert(v.end(), pc::Vga().plane(p), pc::Vga().plane(p) + 760 * 80);
    return v;
}

// The glyph of code c in the tests' screen font: row 5 holds c, row 6 its
// complement, the other rows are empty. Every cell drawn with it shows its
// code, and ink in eight of its pixels; its top and bottom lines are paper,
// where the entry editor's cursor bar may lie.
constexpr int kCodeRow = 5;
inline void FillTestFont(uint8_t* glyphs) {
    for (int c = 0; c < 256; ++c) {
        uint8_t* g = glyphs + 19 * c;
        for (int r = 0; r < 19; ++r) g[r] = 0;
        g[kCodeRow] = static_cast<uint8_t>(c);
        g[kCodeRow + 1] = static_cast<uint8_t>(~c);
    }
}

struct Cell {
    int code = -1;  // -1: no glyph of the font matches
    uint8_t paper = 0;
    uint8_t ink = 0;
};

// Whether the cell whose top-left pixel is (x, y) shows glyph c of the
// given font: its ink pixels share one colour and its paper pixels another.
// Cells of the tests' 19-line font are compared without their top and
// bottom lines, where the entry editor's cursor bar may lie.
inline bool CellShows(int x, int y, int c, const uint8_t* glyphs, int height, Cell& out) {
    const int first = height == 19 ? 1 : 0, last = height == 19 ? height - 2 : height - 1;
    int ink = -1, paper = -1;
    for (int r = first; r <= last; ++r) {
        uint8_t g = glyphs[c * height + r];
        for (int b = 0; b < 8; ++b) {
            uint8_t p = Pixel(x + b, y + r);
            int& want = (g & (0x80 >> b)) ? ink : paper;
            if (want < 0) want = p;
            if (want != p) return false;
        }
    }
    if (ink >= 0 && ink == paper) return false;
    out.code = c;
    out.ink = static_cast<uint8_t>(ink < 0 ? paper : ink);
    out.paper = static_cast<uint8_t>(paper < 0 ? ink : paper);
    return true;
}

// Reads a cell by matching every glyph of the font; blank cells read as a
// space, cells that no glyph matches as code -1.
inline Cell ReadCell(int x, int y, const uint8_t* glyphs, int height) {
    Cell cell;
    if (CellShows(x, y, ' ', glyphs, height, cell)) return cell;
    for (int c = 0; c < 256; ++c)
        if (CellShows(x, y, c, glyphs, height, cell)) return cell;
    return Cell{};
}

// The text of `count` cells from text cell (col, row) of the given font;
// '?' for a cell that no glyph matches.
inline std::string ReadText(int col, int row, int count, const uint8_t* glyphs, int height) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        Cell c = ReadCell(8 * (col - 1 + i), height * (row - 1), glyphs, height);
        s += c.code < 0 ? '?' : static_cast<char>(c.code);
    }
    return s;
}

// ---------------------------------------------------------------------------
// Blocks and state.

// The colour of the one pixel of image block k in the tests: never one that
// a drawing call names as transparent (0, 3, 7, 15), and different for
// neighbouring blocks, so a test sees where each picture went.
inline uint8_t BlockColour(int k) {
    static const uint8_t kColours[] = {1, 2, 4, 5, 9, 10, 11, 12, 13, 14};
    return kColours[k % 10];
}

// Block k of the tests' resource file: the test font for block 0; for the
// images one pixel of BlockColour(k), except the pointer images, which are
// empty so that the drawn pointer leaves no trace.
inline void MakeTestBlock(int k, uint8_t* b) {
    for (int i = 0; i < BlockSizes[k]; ++i) b[i] = 0;
    if (k == 0) {
        FillTestFont(b);
    } else if (k >= 3) {
        b[1] = 1;  // width 1
        b[3] = 1;  // height 1
        b[4] = static_cast<uint8_t>(BlockColour(k) << 4);
        b[5] = 0x01;
    }
}

inline void LoadTestBlocks(int first, int last) {
    for (int k = first; k <= last; ++k) {
        if (ResourceBlocks[k]) continue;
        auto* b = static_cast<uint8_t*>(pc::GetMem(BlockSizes[k]));
        MakeTestBlock(k, b);
        ResourceBlocks[k] = b;
    }
}

// The whole resource file made of the test blocks.
inline std::string TestResourceFile() {
    std::string file;
    for (int k = 0; k < kResourceBlockCount; ++k) {
        std::string block(BlockSizes[k], '\0');
        MakeTestBlock(k, reinterpret_cast<uint8_t*>(block.data()));
        file += block;
    }
    return file;
}

inline const uint8_t* TestFont() {
    return ResourceBlocks[0];
}
inline const uint8_t* RomFont() {
    uint8_t savedHeight = ScreenFont.height;
    const uint8_t* savedGlyphs = ScreenFont.glyphs;
    ScreenFont.InitRom();
    const uint8_t* rom = ScreenFont.glyphs;
    ScreenFont.InitGlyphs(savedGlyphs, savedHeight);
    return rom;
}
// Text in the program's 19-pixel font.
inline std::string ScreenText(int col, int row, int count) {
    return ReadText(col, row, count, TestFont(), 19);
}
inline Cell ScreenCell(int col, int row) {
    return ReadCell(8 * (col - 1), 19 * (row - 1), TestFont(), 19);
}

// The DOS screen seen before the menu started: its first line.
constexpr std::string_view kDosScreenLine = "C:\\>dorvek";

// The text cell (col, row) of the 19-pixel font at which `text` begins on
// the 760-line screen, or (0, 0) when it is nowhere.
struct CellPos {
    int col = 0, row = 0;
};
inline CellPos FindText(std::string_view text, const uint8_t* glyphs) {
    const int cols = 80 - static_cast<int>(text.size()) + 1;
    for (int row = 1; row <= 40; ++row) {
        for (int col = 1; col <= cols; ++col) {
            bool all = true;
            for (std::size_t i = 0; i < text.size() && all; ++i) {
                Cell c;
                all = CellShows(8 * (col - 1 + static_cast<int>(i)), 19 * (row - 1),
                                static_cast<uint8_t>(text[i]), glyphs, 19, c);
            }
            if (all) return {col, row};
        }
    }
    return {};
}

// Test fixture: the machine as start-up leaves it, the main screen of Menu
// One drawn and shown, the input hooks installed and the test driver on
// int 16h. The DOS screen saved as text area 1 shows kDosScreenLine.
class TasksTest : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        InitVideoState();
        ResetTextAreas();
        SetVideoMode(3);
        for (std::size_t i = 0; i < kDosScreenLine.size(); ++i)
            pc::SetMemB(0xB800, static_cast<uint16_t>(2 * i), kDosScreenLine[i]);
        SaveCursor();
        StartVideoMode = GetVideoMode();
        ReadScreenSize();
        SaveTextArea(1, 1, ScreenColumns, ScreenRows);
        LoadTestBlocks(0, 23);
        SetVideoMode(0x12);
        HideDisplay();
        SetRasterOp(0);
        SetDisplayStart(0, 0, 80);
        ZoneList.Init();
        InitUiState();
        Mouse.Init();
        ApplyPointerLimits();
        Mouse.SetPosition(173, 356);
        ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
        ApplyMenuColour();
        for (int s = 0; s <= kEntrySlots; ++s) EntryTable[s] = MenuEntry{};
        EntriesSaved = 1;
        DrawMainScreen();
        DrawMenuNames();
        InstallInputHooks();
        SelectPointerShape();
        ShowDisplay();
        fake_input::InstallOverMachine();
    }

    void TearDown() override {
        fake_input::Uninstall();
        RemoveInputHooks();
        while (RegionDepth > 0) RestoreRegion();
        ZoneList.Done();
        // As the program's own exit does: nothing may keep pointing at a
        // block once it is released, or the next test would draw from it.
        ScreenFont.InitRom();
        Mouse.SetPointerImage(nullptr);
        for (int k = 0; k < kResourceBlockCount; ++k) ReleaseBlock(k);
        ResetTextAreas();
        TaskScreenActive = 0;
        CurrentMenu = 1;
        LowerHalfShown = 0;
    }

    static void Then(std::function<void()> step) { fake_input::Then(std::move(step)); }
    // Shows the lower half as a held Shift key does, before the call under test.
    static void ShowLowerHalf() {
        if (!LowerHalfShown) ToggleMenuHalf(false);
    }
    static void SetEntry(int slot, std::string_view name, std::string_view file = "",
                         std::string_view parameter = "") {
        EntryTable[slot].MenuName.Assign(name);
        EntryTable[slot].FileName.Assign(file);
        EntryTable[slot].Parameter.Assign(parameter);
    }
};

}  // namespace tasks_test
