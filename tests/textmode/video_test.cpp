/*
 * Checks the video state (segment, screen size, mode, cursor, blinking) and the stack of saved
 * text areas against the emulated adapter, its BIOS data and its memory. Boot resets the machine
 * first, then the globals that describe it, then the saved areas. The area tests paint the screen
 * with Pattern, save a part, paint over it and see which cells come back. They also compare
 * pc::HeapInUse with its level before the first save, so a block that is not released shows up.
 */
#include "textmode/video.h"

#include <gtest/gtest.h>

#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "platform/dos/runtime.h"
#include "tests/platform/adapter_env.h"

namespace {

// InitVideoState comes after the boot because it describes the machine it finds. Emptying the area
// stack here lets the tests count areas from zero and measure the heap from a level without old
// areas.
void Boot() {
    pc::BootTestMachine();
    InitVideoState();
    ResetTextAreas();
}

// Cell (col, row), 1-based: character 'a' + (col + row) % 26, attribute
// col + row * 3, so every cell differs from its neighbours.
uint16_t Pattern(int col, int row) {
    // The character is the low byte and the attribute the high byte, as in text memory. Cell (80,
    // 25) gives 'a' + 105 % 26 = 'b' and 80 + 75 = 0x9B, so 0x9B62.
    return static_cast<uint16_t>(('a' + (col + row) % 26) | ((col + row * 3) & 0xFF) << 8);
}

void FillScreen(uint16_t seg, uint16_t (*cell)(int, int)) {
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            pc::SetMemW(seg, static_cast<uint16_t>(((row - 1) * 80 + col - 1) * 2), cell(col, row));
}

// Works out the address itself, without CellOffset or VideoSegment, so an error in those cannot
// hide in the check.
uint16_t CellAt(int col, int row, uint16_t seg = 0xB800) {
    return pc::MemW(seg, static_cast<uint16_t>(((row - 1) * 80 + col - 1) * 2));
}

// Its low byte is '*', which Pattern never yields since it makes only lower-case letters, so a
// cell holds either the one or the other.
uint16_t Other(int, int) {
    return 0x4E2A;
}

// The ranges follow on from each other and cover all 256 mode numbers. From 0x80 on the byte is
// negative when signed, which puts it below the other ranges and gives B800h.
TEST(VideoState, SegmentByModeComparedAsSignedByte) {
    struct Case {
        uint8_t first, last;
        uint16_t segment;
    } cases[] = {
        {0x00, 0x06, 0xB800}, {0x07, 0x07, 0xB000}, {0x08, 0x13, 0xA000}, {0x14, 0x14, 0xB800},
        {0x15, 0x21, 0xA000}, {0x22, 0x23, 0xB800}, {0x24, 0x49, 0xA000}, {0x4A, 0x52, 0xB000},
        {0x53, 0x7F, 0xA000}, {0x80, 0xFF, 0xB800},
    };
    for (const auto& c : cases)
        for (int m = c.first; m <= c.last; ++m) {
            // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the last range
            // would not end.
            SCOPED_TRACE(testing::Message() << "mode " << std::hex << m);
            EXPECT_EQ(SegmentForMode(static_cast<uint8_t>(m)), c.segment);
        }
}

TEST(VideoState, InitDescribesTheDosScreen) {
    Boot();
    EXPECT_EQ(VideoSegment, 0xB800);
    EXPECT_EQ(ScreenRows, 25);
    EXPECT_EQ(ScreenColumns, 80);
    EXPECT_EQ(GetVideoMode(), 0x03);
    EXPECT_EQ(CellOffset(1, 1), 0);
    EXPECT_EQ(CellOffset(2, 1), 2);
    EXPECT_EQ(CellOffset(1, 2), 160);
    // (24 * 80 + 79) * 2 = 3998, the last cell of the screen.
    EXPECT_EQ(CellOffset(80, 25), 3998);
}

TEST(VideoState, ModesSwitchSegmentAndSize) {
    Boot();
    SetVideoMode(0x12);
    EXPECT_EQ(GetVideoMode(), 0x12);
    EXPECT_EQ(VideoSegment, 0xA000);
    // 480 pixel lines with characters 16 lines high make 30 rows.
    EXPECT_EQ(ScreenRows, 30);
    EXPECT_EQ(ScreenColumns, 80);
    EXPECT_TRUE(pc::Vga().graphics_mode());
    SetVideoMode(0x03);
    EXPECT_EQ(VideoSegment, 0xB800);
    EXPECT_EQ(ScreenRows, 25);
    EXPECT_FALSE(pc::Vga().graphics_mode());
}

TEST(VideoState, CursorIsOneBased) {
    Boot();
    SetCursor(7, 5);
    EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kCursorPosOfs), 6);      // BIOS column
    EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kCursorPosOfs + 1), 4);  // BIOS row
    // The CRTC counts cells from the top left, without the two bytes per cell: 326 for column 7 of
    // row 5.
    EXPECT_EQ(pc::Vga().crtc.cursor_location(), 4 * 80 + 6);
    EXPECT_EQ(CursorColumn(), 7);
    EXPECT_EQ(CursorRow(), 5);
}

TEST(VideoState, SavedCursorSurvivesModeChanges) {
    Boot();
    SetCursor(12, 20);
    SaveCursor();
    SetVideoMode(0x12);
    SetCursor(1, 1);
    SetVideoMode(0x03);
    // Shows that the cursor has really left column 12, so the checks after RestoreCursor cannot
    // pass by chance.
    EXPECT_EQ(CursorColumn(), 1);
    RestoreCursor();
    EXPECT_EQ(CursorColumn(), 12);
    EXPECT_EQ(CursorRow(), 20);
}

TEST(VideoState, BlinkOrIntensity) {
    Boot();
    SetBlink(false);
    // Bit 3 of the attribute controller's mode register decides what attribute bit 7 does: blink
    // when set, a bright background when clear.
    EXPECT_EQ(pc::Vga().attr.mode_control & 0x08, 0);
    SetBlink(true);
    EXPECT_EQ(pc::Vga().attr.mode_control & 0x08, 0x08);
}

TEST(TextAreas, SaveAndRestoreCellForCell) {
    Boot();
    FillScreen(0xB800, &Pattern);
    const uint32_t heap = pc::HeapInUse();
    SaveTextArea(3, 2, 10, 4);
    EXPECT_EQ(SavedTextAreaCount(), 1);
    // Two bytes for each of the 40 cells and 4 more for the block, 84 in all.
    EXPECT_EQ(pc::HeapInUse() - heap, 10u * 4 * 2 + 4);
    // Twice, to show that the block stays available after a restore.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "restore " << round + 1);
        FillScreen(0xB800, &Other);
        RestoreTextArea(1);
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col) {
                const bool inside = col >= 3 && col <= 12 && row >= 2 && row <= 5;
                ASSERT_EQ(CellAt(col, row), inside ? Pattern(col, row) : 0x4E2A)
                    << "cell " << col << "," << row;
            }
        EXPECT_EQ(SavedTextAreaCount(), 1);
    }
    DropTextArea();
    EXPECT_EQ(SavedTextAreaCount(), 0);
    EXPECT_EQ(pc::HeapInUse(), heap);
}

TEST(TextAreas, WholeDosScreenTakes4004Bytes) {
    Boot();
    FillScreen(0xB800, &Pattern);
    const uint32_t heap = pc::HeapInUse();
    SaveTextArea(1, 1, ScreenColumns, ScreenRows);
    EXPECT_EQ(pc::HeapInUse() - heap, 4004u);
    FillScreen(0xB800, &Other);
    // Dropping an area also writes its cells back before the block is released, without a
    // RestoreTextArea call.
    DropTextArea();
    EXPECT_EQ(CellAt(1, 1), Pattern(1, 1));
    EXPECT_EQ(CellAt(80, 25), Pattern(80, 25));
    EXPECT_EQ(pc::HeapInUse(), heap);
}

// Only slot 1 is in use, so 0, 2, 25 and 255 lie outside the saved areas. The saved area is the
// whole screen, so a wrong restore would change both corners that are checked.
TEST(TextAreas, RestoreOfUnsavedSlotsChangesNothing) {
    Boot();
    FillScreen(0xB800, &Pattern);
    SaveTextArea(1, 1, 80, 25);
    FillScreen(0xB800, &Other);
    for (uint8_t slot : {0, 2, 25, 255}) {
        SCOPED_TRACE(testing::Message() << "slot " << int(slot));
        RestoreTextArea(slot);
        EXPECT_EQ(CellAt(1, 1), 0x4E2A);
        EXPECT_EQ(CellAt(80, 25), 0x4E2A);
    }
    // Releases the areas without drawing them, unlike DropTextArea, so the screen keeps the cells
    // of Other.
    ResetTextAreas();
    EXPECT_EQ(SavedTextAreaCount(), 0);
    DropTextArea();  // empty: nothing
    EXPECT_EQ(CellAt(1, 1), 0x4E2A);
}

TEST(TextAreas, AreasStackAndDropInReverse) {
    Boot();
    FillScreen(0xB800, &Pattern);
    SaveTextArea(1, 1, 2, 1);
    pc::SetMemW(0xB800, 0, 0x1111);
    // This area saves 0x1111, the value just written, not the pattern below it. Dropping in
    // reverse order therefore goes back one step at a time.
    SaveTextArea(1, 1, 1, 1);
    pc::SetMemW(0xB800, 0, 0x2222);
    pc::SetMemW(0xB800, 2, 0x3333);
    DropTextArea();  // area 2: cell 1 only
    EXPECT_EQ(CellAt(1, 1), 0x1111);
    EXPECT_EQ(CellAt(2, 1), 0x3333);
    DropTextArea();
    EXPECT_EQ(CellAt(1, 1), Pattern(1, 1));
    EXPECT_EQ(CellAt(2, 1), Pattern(2, 1));
}

// The 26th call must take neither a slot nor memory: 25 areas of one cell use 25 * (2 + 4) = 150
// bytes.
TEST(TextAreas, ATwentySixthAreaIsRefused) {
    Boot();
    const uint32_t heap = pc::HeapInUse();
    for (int i = 0; i < 26; ++i) SaveTextArea(1, 1, 1, 1);
    EXPECT_EQ(SavedTextAreaCount(), 25);
    EXPECT_EQ(pc::HeapInUse() - heap, 25u * 6);
    ResetTextAreas();
    EXPECT_EQ(pc::HeapInUse(), heap);
}

// A function of its own, so that env ends with it and the caller goes on without the monochrome
// setting.
void MonochromeStart() {
    AdapterEnv env("mono");
    InitVideoState();
    ResetTextAreas();
    EXPECT_EQ(VideoSegment, 0xB000);
    FillScreen(0xB000, &Pattern);
    // The monochrome adapter stays in mode 7. The call only clears the screen to spaces in
    // attribute 0x07, which shows because the pattern was there before.
    SetVideoMode(0x12);
    EXPECT_EQ(GetVideoMode(), 0x07);
    EXPECT_EQ(VideoSegment, 0xB000);
    EXPECT_EQ(ScreenRows, 25);
    EXPECT_FALSE(pc::Vga().graphics_mode());
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            ASSERT_EQ(CellAt(col, row, 0xB000), 0x0720) << "cell " << col << "," << row;
}

TEST(VideoState, MonochromeStartClearsInsteadOfSwitching) {
    MonochromeStart();
    // Back on the default machine: the globals describe it again.
    InitVideoState();
    EXPECT_EQ(VideoSegment, 0xB800);
}

}  // namespace
