/*
 * Keeps the text screen's geometry, the cursor position and a stack of saved screen rectangles.
 * Mode and cursor requests go through int 10h, while cell contents are copied directly to and from
 * VideoSegment. The segment and screen size are cached, so they are read again after a mode
 * change, and CellOffset depends on them. Saved areas are numbered from 1, can be redrawn by
 * number, and are dropped from the top.
 */
#include "textmode/video.h"

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/dos/runtime.h"
#include "platform/host/scrollback.h"

uint16_t VideoSegment = 0xB800;
uint8_t ScreenRows = 25;
uint8_t ScreenColumns = 80;

namespace {

constexpr uint8_t kMaxTextAreas = 25;

uint8_t SavedCursorColumn = 1;
uint8_t SavedCursorRow = 1;
uint8_t TextAreaCount = 0;
// Slots 1 to 25; slot 0 stays empty.
uint8_t* TextAreas[kMaxTextAreas + 1] = {};

// Four header bytes plus two bytes per cell: an 80 x 25 area takes 4004 bytes. Allocation and
// release both use this formula, so they must agree on width and height.
uint16_t AreaSize(uint8_t width, uint8_t height) {
    return static_cast<uint16_t>(width * height * 2 + 4);
}

// Function 0Fh: the mode in AL, the active page in BH.
pc::Registers QueryMode() {
    pc::Registers r;
    r.ax = 0x0F00;
    pc::Intr(0x10, r);
    return r;
}

}  // namespace

// The tests run in ascending order and each range starts where the previous one ended: mode 0Dh
// fails the first three and gets A000h.
uint16_t SegmentForMode(uint8_t mode) {
    // The mode is compared as a signed byte, so 80h and above come first.
    const int8_t m = static_cast<int8_t>(mode);
    if (m < 0) return 0xB800;
    if (m <= 0x06) return 0xB800;
    if (m == 0x07) return 0xB000;
    if (m <= 0x13) return 0xA000;
    if (m == 0x14) return 0xB800;
    if (m <= 0x21) return 0xA000;
    if (m <= 0x23) return 0xB800;
    if (m <= 0x49) return 0xA000;
    if (m <= 0x52) return 0xB000;
    return 0xA000;
}

void InitVideoState() {
    DetectVideoSegment();
    ReadScreenSize();
}

uint8_t GetVideoMode() {
    return QueryMode().al();
}

void SetVideoMode(uint8_t mode) {
    pc::Registers r;
    if (GetVideoMode() == 0x07) {
        // A monochrome adapter has no other mode: clear its screen instead.
        r.ax = 0x0600;
        // BH = 07h is the fill attribute, and CX to DX spans rows 0 to 24 and columns 0 to 79.
        r.bx = 0x0700;
        r.cx = 0x0000;
        r.dx = 0x184F;
    } else {
        r.ax = mode;
    }
    pc::Intr(0x10, r);
    DetectVideoSegment();
    ReadScreenSize();
}

void DetectVideoSegment() {
    VideoSegment = SegmentForMode(GetVideoMode());
}

void ReadScreenSize() {
    // The BIOS stores the number of the last row, 24 on a 25-row screen, but the column count
    // itself.
    ScreenRows = static_cast<uint8_t>(pc::MemB(pc::kBiosDataSeg, pc::kRowsOfs) + 1);
    ScreenColumns = pc::MemB(pc::kBiosDataSeg, pc::kColumnsOfs);
}

void SetCursor(uint8_t col, uint8_t row) {
    pc::Registers r;
    r.ax = 0x0200;
    // The BIOS keeps a cursor for each page, so the active page is passed in BH.
    r.bx = static_cast<uint16_t>(QueryMode().bh() << 8);
    r.dx = static_cast<uint16_t>((row - 1) << 8 | static_cast<uint8_t>(col - 1));
    pc::Intr(0x10, r);
}

namespace {
pc::Registers QueryCursor() {
    pc::Registers r;
    r.ax = 0x0300;
    r.bx = static_cast<uint16_t>(QueryMode().bh() << 8);
    pc::Intr(0x10, r);
    return r;
}
}  // namespace

uint8_t CursorColumn() {
    return static_cast<uint8_t>(QueryCursor().dl() + 1);
}

uint8_t CursorRow() {
    return static_cast<uint8_t>(QueryCursor().dh() + 1);
}

void SaveCursor() {
    SavedCursorColumn = CursorColumn();
    SavedCursorRow = CursorRow();
}

void RestoreCursor() {
    SetCursor(SavedCursorColumn, SavedCursorRow);
}

// When blinking is off, attribute bit 7 selects a bright background instead.
void SetBlink(bool on) {
    pc::Registers r;
    r.ax = 0x1003;
    r.bx = on ? 1 : 0;
    pc::Intr(0x10, r);
}

// Byte offset of a 1-based cell: on 80 columns, column 5 of row 3 is 8 + 320 = 328.
uint16_t CellOffset(uint8_t col, uint8_t row) {
    return static_cast<uint16_t>((col - 1) * 2 + (row - 1) * ScreenColumns * 2);
}

void SaveTextArea(uint8_t col, uint8_t row, uint8_t width, uint8_t height) {
    // The stack has 25 slots; a 26th area is refused rather than written
    // past the table.
    if (TextAreaCount >= kMaxTextAreas) return;
    ++TextAreaCount;
    auto* block = static_cast<uint8_t*>(pc::GetMem(AreaSize(width, height)));
    TextAreas[TextAreaCount] = block;
    // The header lets later calls redraw or free the area from its number alone.
    block[0] = col;
    block[1] = row;
    block[2] = width;
    block[3] = height;
    uint16_t ofs = CellOffset(col, row);
    uint8_t* cells = block + 4;
    for (uint8_t y = 0; y < height; ++y) {
        pc::CopyFromLow(cells, VideoSegment, ofs, static_cast<size_t>(width) * 2);
        cells += width * 2;
        ofs = static_cast<uint16_t>(ofs + ScreenColumns * 2);
    }
}

// Redraws the area but leaves it on the stack.
void RestoreTextArea(uint8_t n) {
    RestoreTextAreaScrolled(n, 0);
}

void RestoreTextAreaScrolled(uint8_t n, uint32_t back) {
    if (n == 0 || n > TextAreaCount) return;
    const uint32_t history = pc::ScrollbackRows();
    // Without this limit, history - back below would wrap around.
    if (back > history) back = history;
    const uint8_t* block = TextAreas[n];
    const uint8_t width = block[2];
    const uint8_t height = block[3];
    uint16_t ofs = CellOffset(block[0], block[1]);
    // History rows are whole screen rows; the area takes its own columns.
    const std::size_t first = static_cast<std::size_t>(block[0] - 1) * 2;
    const std::size_t bytes = static_cast<std::size_t>(width) * 2;
    for (uint8_t y = 0; y < height; ++y) {
        uint8_t row[pc::kScrollbackRowBytes];
        const uint8_t* cells = nullptr;
        if (y < back) {
            // A row that cannot be read shows as blanks.
            for (std::size_t i = 0; i < sizeof row; i += 2) {
                row[i] = ' ';
                row[i + 1] = 0x07;
            }
            // With 100 history rows and back 3, area rows 0 to 2 show history rows 97 to 99, and
            // row 3 shows the first saved row.
            pc::ScrollbackRow(history - back + y, row);
            // An area reaching past the width of a history row gets no pointer, and its screen
            // cells stay unchanged.
            cells = first + bytes <= sizeof row ? row + first : nullptr;
        } else {
            cells = block + 4 + static_cast<std::size_t>(y - back) * bytes;
        }
        if (cells) pc::CopyToLow(VideoSegment, ofs, cells, bytes);
        ofs = static_cast<uint16_t>(ofs + ScreenColumns * 2);
    }
}

void RestoreCursorScrolled(uint32_t back) {
    // The sum stays 32 bits wide until it is compared: row 20 plus 240 is 260, which cut to a byte
    // would be the visible row 4.
    const uint32_t row = SavedCursorRow + back;
    SetCursor(SavedCursorColumn, static_cast<uint8_t>(row <= ScreenRows ? row : ScreenRows + 1));
}

void DropTextArea() {
    if (TextAreaCount == 0) return;
    // The redraw comes before the release because it reads the block, and before the count drops
    // because RestoreTextAreaScrolled ignores numbers above the count.
    RestoreTextArea(TextAreaCount);
    uint8_t* block = TextAreas[TextAreaCount];
    pc::FreeMem(block, AreaSize(block[2], block[3]));
    TextAreas[TextAreaCount] = nullptr;
    --TextAreaCount;
}

// Unlike DropTextArea, this frees the blocks without redrawing them.
void ResetTextAreas() {
    // At program start the stack is empty; blocks still held by an earlier
    // use in the same process are released rather than lost.
    for (uint8_t n = 1; n <= TextAreaCount; ++n) {
        uint8_t* block = TextAreas[n];
        pc::FreeMem(block, AreaSize(block[2], block[3]));
        TextAreas[n] = nullptr;
    }
    TextAreaCount = 0;
}

uint8_t SavedTextAreaCount() {
    return TextAreaCount;
}
