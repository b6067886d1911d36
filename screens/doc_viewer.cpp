#include "screens/doc_viewer.h"

#include "formats/home_files.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "input/keyboard_mouse.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "state/globals.h"
#include "textmode/clock.h"
#include "textmode/text_output.h"
#include "textmode/video.h"
#include "widgets/boxes.h"
#include "widgets/halves.h"
#include "widgets/key_buttons.h"

uint8_t* DocumentLines[kDocumentLineLimit] = {};

namespace {

constexpr uint8_t kLineReadLimit = 255;
constexpr uint8_t kLineShowLimit = 67;
constexpr uint16_t kLinesRequired = 25;
// The viewer reads no further than this into the file: 649 lines, even of
// 255 characters and more, fit many times over, and a file of any size
// (a line without an end, a sparse file of gigabytes) takes no longer to
// load than one of a megabyte.
constexpr uint64_t kDocumentReadLimit = 1 << 20;
constexpr uint8_t kPageRows = 18;

constexpr uint8_t kPageAttr = 0x70;
constexpr uint8_t kLineAttr = 0x78;
constexpr uint8_t kMarkAttr = 0x7F;
constexpr uint8_t kHighlightAttr = 0x3F;

// Selector of the left button for Mouse.ButtonDown (the Left-arrow scan code).
constexpr uint8_t kLeftButton = 0x4B;

// The status-line buttons of row 25: mouse columns, the code they give and
// the cells lit while the code is delivered.
struct StatusButton {
    uint8_t firstCol, lastCol;
    uint8_t code;
    uint8_t litCol, litWidth;
};
constexpr StatusButton kStatusButtons[] = {
    {1, 10, 0x0D, 2, 8},    // RETURN: Enter
    {12, 17, 0x47, 12, 6},  // two up arrows: Home
    {19, 24, 0x4F, 19, 6},  // two down arrows: End
    {26, 30, 0x48, 26, 5},  // up arrow: Up
    {32, 36, 0x50, 32, 5},  // down arrow: Down
};

void WriteLine(uint8_t row, uint16_t index) {
    if (index >= kDocumentLineLimit || !DocumentLines[index]) return;
    const uint8_t* block = DocumentLines[index];
    ShortString s(std::string_view(reinterpret_cast<const char*>(block + 1), block[0]));
    WriteText(8, row, kLineAttr, s);
}

void FreeDocument() {
    for (auto& line : DocumentLines) {
        if (!line) continue;
        pc::FreeMem(line, static_cast<uint16_t>(line[0] + 1));
        line = nullptr;
    }
}

// Reads the document with the DOS text-file rules; returns the last I/O
// result and the number of lines kept.
uint16_t LoadDocument(const ShortString& path, uint16_t& count) {
    count = 0;
    pc::TextRec file;
    uint16_t io = pc::TextReset(file, path.View(), kDocumentReadLimit);
    if (io != 0) return io;
    while (io == 0 && !pc::TextEof(file) && count < kDocumentLineLimit) {
        ShortString line;
        io = pc::TextReadLn(file, line, kLineReadLimit);
        // A line during whose reading an error occurred is still kept.
        uint8_t len =
            static_cast<uint8_t>(line.Size() < kLineShowLimit ? line.Size() : kLineShowLimit);
        auto* block = static_cast<uint8_t*>(pc::GetMem(static_cast<uint16_t>(len + 1)));
        block[0] = len;
        for (uint8_t i = 0; i < len; ++i) block[i + 1] = line.Chars[i];
        DocumentLines[count++] = block;
    }
    pc::TextClose(file);
    return io;
}

void DrawViewerFrame() {
    ScrollText(1, 1, 80, 1, kPageAttr, 0);
    ScrollText(1, 25, 80, 1, kPageAttr, 0);
    WriteText(54, 1, 0x3F, ShortString("  Dorvek  "));
    WriteText(3, 1, kMarkAttr, ShortString("Dorvek Documentation File"));
    // Every character that is neither a blank nor a bar is marked.
    WriteMarkedText(3, 25, kLineAttr, kMarkAttr, ShortString("@R@E@T@U@R@N  \xB3  @\x18@\x18"));
    WriteMarkedText(18, 25, kLineAttr, kMarkAttr, ShortString("\xB3  @\x19@\x19  \xB3"));
    WriteMarkedText(28, 25, kLineAttr, kMarkAttr, ShortString("@\x18  \xB3  @\x19  \xB3"));
    FillTextWindow(1, 2, 80, 23, 0x30, 0xB1);
    FillTextWindow(6, 4, 71, 1, kPageAttr, 0xDF);
}

void ScrollPage(uint8_t lines) {
    ScrollText(6, 5, 71, kPageRows, kPageAttr, lines);
}

}  // namespace

bool ShowDocumentation() {
    ShortString path = HomeDirectory + formats::kManualFile;
    uint16_t x = 0, y = 0;
    Mouse.GetPosition(x, y);
    uint16_t count = 0;
    uint16_t io = LoadDocument(path, count);
    Mouse.SetPosition(x, y);
    bool ok = io == 0 && count >= kLinesRequired;
    if (!ok) {
        ErrorBox(0, ShortString("Cannot load documentation file"));
    } else {
        DocumentViewer(count);
    }
    Mouse.SetPosition(x, y);
    FreeDocument();
    return ok;
}

void DrawDocumentPage(bool& redraw, uint16_t top) {
    if (!redraw) return;
    ScrollPage(0);
    for (uint8_t i = 0; i < kPageRows; ++i) WriteLine(static_cast<uint8_t>(5 + i), top + i);
    redraw = false;
}

uint8_t ViewerWaitKey() {
    uint8_t code = 0;
    while (code == 0) {
        Mouse.Show();
        while (!KeyWaiting() && !Mouse.ButtonDown(kLeftButton)) {
        }
        Mouse.Hide();
        if (KeyWaiting()) {
            code = ReadKeyCode();
            continue;
        }
        uint16_t x = 0, y = 0;
        Mouse.GetPosition(x, y);
        const StatusButton* hit = nullptr;
        if (y / 8 == 24) {
            unsigned col = x / 8 + 1;
            for (const auto& b : kStatusButtons) {
                if (col >= b.firstCol && col <= b.lastCol) hit = &b;
            }
        }
        code = hit ? hit->code : 0;
        ExtendedKey = code > 0x0D ? 1 : 0;
        if (hit) {
            // The click is taken while the button is still down, so holding
            // it repeats the code about every 50 ms.
            SetTextAttr(hit->litCol, 25, hit->litWidth, 1, kHighlightAttr);
            DelayMs(50);
            SetTextAttr(hit->litCol, 25, hit->litWidth, 1, kMarkAttr);
        }
    }
    return code;
}

void DocumentViewer(uint16_t lineCount) {
    if (LowerHalfShown) ToggleMenuHalf(false);
    ZoneList.ClearZones(0);
    SetVideoMode(0x03);
    HideDisplay();
    SetBlink(true);
    DrawViewerFrame();

    // The driver keeps the position at the bottom right corner; the limits
    // let the pointer reach rows 2 to 25 but not the title row.
    Mouse.SetPosition(640, 200);
    SetPointerLimits(0, 8, 639, 195);
    Mouse.SetMickeyRatio(5, 9, 5);
    StartClock(69, 1, kMarkAttr);

    ScrollText(5, 5, 72, kPageRows, kPageAttr, 0);
    ScrollText(4, 5, 1, 19, 0x00, 0);
    bool redraw = true;
    ShowDisplay();
    uint8_t cursorRow = 1;
    uint16_t top = 0;

    const KeySet noKeys;
    const KeySet leaveKeys{0x0D, 0x1B};
    uint8_t code = 0;
    do {
        DrawDocumentPage(redraw, top);
        SetCursor(7, static_cast<uint8_t>(cursorRow + 4));
        code = ViewerWaitKey();
        if (ExtendedKey != 1) continue;
        switch (code) {
            case 0x48:  // Up
                if (cursorRow > 1) {
                    --cursorRow;
                } else if (top > 0) {
                    --top;
                    ScrollPage(0xFF);
                    WriteLine(5, top);
                }
                break;
            case 0x50:  // Down
                if (cursorRow < kPageRows) {
                    ++cursorRow;
                } else if (top + kPageRows < lineCount) {
                    ++top;
                    ScrollPage(1);
                    WriteLine(22, top + kPageRows - 1);
                }
                break;
            case 0x49:  // PgUp
                if (top == 0) {
                    cursorRow = 1;
                } else if (top < kPageRows) {
                    top = 0;
                    cursorRow = 1;
                    redraw = true;
                } else {
                    top -= kPageRows;
                    redraw = true;
                }
                break;
            case 0x51:  // PgDn
                if (top + kPageRows >= lineCount) {
                    cursorRow = kPageRows;
                } else if (top + 2 * kPageRows > lineCount) {
                    top = lineCount - kPageRows;
                    cursorRow = kPageRows;
                    redraw = true;
                } else {
                    top += kPageRows;
                    redraw = true;
                }
                break;
            case 0x47:  // Home
            case 0x84:  // Ctrl-PgUp
                if (top > 0) {
                    top = 0;
                    redraw = true;
                }
                cursorRow = 1;
                break;
            case 0x4F:  // End
            case 0x76:  // Ctrl-PgDn
                if (top + kPageRows < lineCount) {
                    top = lineCount - kPageRows;
                    redraw = true;
                }
                cursorRow = kPageRows;
                break;
            default:
                break;
        }
    } while (!KeyInSets(noKeys, leaveKeys, code));

    // A click on RETURN ends the viewer while the button is still down; the
    // screen underneath must not take that same press for a click of its own.
    while (Mouse.ButtonDown(kLeftButton)) {
    }

    StopClock();
    SetVideoMode(0x12);
    HideDisplay();
    ApplyPointerLimits();
    FlushKeyboard();
    LoadPalette(MenuPalette);
    Mouse.SetMickeyRatio(5, 5, 5);
    ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
}
