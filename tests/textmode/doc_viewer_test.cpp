/*
 * Runs the documentation viewer on a booted test machine and compares what it leaves in text
 * memory, the BIOS data area, the interrupt table and the mouse driver with expected values. Each
 * test writes a document and queues keys, clicks and Check callbacks first; ShowDocumentation then
 * works through that queue, so the callbacks run inside that call, while the viewer is still open.
 * They pass their findings out through captured locals, which the test compares after the viewer
 * has returned. The fixture notes the heap use and timer vector beforehand, so that tests can
 * prove both are given back.
 */
#include "screens/doc_viewer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actions/settings.h"
#include "core/startup.h"
#include "graphics/draw.h"
#include "platform/devices/cpu.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "tests/textmode/shipped_resources.h"
#include "tests/textmode/text_cells.h"
#include "textmode/video.h"
#include "widgets/halves.h"

namespace {

namespace fs = std::filesystem;
using textcells::At;
using textcells::Chars;

// 65536 is 1 in the high word and 0 in the low word, and stands for 00:59. A reader that lost CX
// would see 0 ticks and show 00:00.
uint32_t g_time_of_day = 65536;
void FakeTimeOfDay(pc::Registers& r) {
    r.cx = static_cast<uint16_t>(g_time_of_day >> 16);
    r.dx = static_cast<uint16_t>(g_time_of_day);
}

// Gives exactly eight characters for 0 to 999, so a numbered line fills columns 8 to 15 and
// ShownLine can read it back at a fixed width.
std::string LineText(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "Line %03d", n);
    return buf;
}

std::vector<std::string> NumberedLines(int count) {
    std::vector<std::string> v;
    for (int i = 1; i <= count; ++i) v.push_back(LineText(i));
    return v;
}

struct DocViewer : testing::Test {
    fs::path dir;
    // Taken at the end of SetUp, after resources and mouse are ready, so a later difference comes
    // from the viewer and not from the setup.
    uint32_t heapBefore = 0;
    pc::FarPtr timerBefore;

    // The machine is booted before the script and the time of day are hooked in, because both live
    // on that machine. Graphics mode 12h comes before the resources and pointer, as the viewer is
    // opened from a graphics screen and must return to one.
    void SetUp() override {
        pc::BootTestMachine();
        fake_input::InstallScript();
        pc::SetIntVector(0x1A, pc::RegisterFarProc(&FakeTimeOfDay, 0xF100));
        g_time_of_day = 65536;
        static int counter = 0;
        // The process number keeps test programs running side by side apart; the counter keeps
        // apart the directories that one process makes through Fresh.
        dir = fs::temp_directory_path() /
              ("dorvek-viewer-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(dir);
        // The closing backslash lets a file name be appended directly.
        HomeDirectory = ShortString(pc::DosPathOfHost(dir.string()) + "\\");
        SettingsBlock.ArrowMouse = 0;
        LowerHalfShown = 0;
        SetVideoMode(0x12);
        shipped::LoadResources();
        Mouse.Init();
        ApplyPointerLimits();
        SelectPointerShape();
        heapBefore = pc::HeapInUse();
        timerBefore = pc::GetIntVector(0x08);
    }
    void TearDown() override {
        shipped::ReleaseResources();
        std::error_code ec;
        // The error code overload reports a failed removal through ec instead of an exception, so
        // leftovers on the disk do not fail a test.
        fs::remove_all(dir, ec);
    }

    // A clean machine and directory for the next case of a table.
    void Fresh() {
        // Balances the framework's own calls: the first Fresh undoes the SetUp that ran before the
        // test body, and the final TearDown undoes the last Fresh. The directory, heapBefore and
        // timerBefore all change here, so the document must be written afterwards.
        TearDown();
        SetUp();
    }

    void WriteDoc(const std::vector<std::string>& lines, const std::string& tail = "") {
        // Binary mode keeps CR LF and a Ctrl-Z in the tail as they are. The tail gets no line end,
        // which lets a case end its file in the middle of a line.
        std::ofstream f(dir / "DORVEK.DOC", std::ios::binary);
        for (const auto& l : lines) f << l << "\r\n";
        f << tail;
    }
};

// The document line shown in page row r (1 to 18), as its number; 0 when the
// row does not start with a numbered line.
int ShownLine(int r) {
    std::string s = Chars(8, r + 4, 8);
    if (s.rfind("Line ", 0) != 0) return 0;
    return std::stoi(s.substr(5));
}

// The page row (1 to 18) that the text cursor marks, from the BIOS's cursor
// position of page 0; the cursor sits in column 7.
int CursorPageRow() {
    // The BIOS counts columns and rows from 0: column 7 is stored as 6, and a stored row of 4
    // gives 4 + 1 - 4 = page row 1.
    EXPECT_EQ(pc::MemB(0x40, 0x50), 6) << "cursor column";
    return pc::MemB(0x40, 0x51) + 1 - 4;
}

// The whole page shows lines top + 1 .. top + 18 and nothing else.
void ExpectPage(int top) {
    // Callers that take top from ShownLine(1) make the first row agree by itself; the other 17
    // rows then prove that the lines follow on without a gap. Column 16, just after the eight
    // characters, shows that nothing of an earlier page is left behind.
    for (int r = 1; r <= 18; ++r) {
        EXPECT_EQ(ShownLine(r), top + r) << "page row " << r;
        EXPECT_EQ(At(8, r + 4).attr, 0x78) << "page row " << r;
        EXPECT_EQ(At(16, r + 4).ch, ' ') << "page row " << r;
        EXPECT_EQ(At(16, r + 4).attr, 0x70) << "page row " << r;
    }
}

TEST_F(DocViewer, FrameCellsExactlyAsLaidOut) {
    WriteDoc(NumberedLines(30));
    bool checked = false;
    fake_input::Check([&] {
        checked = true;
        // Expected character and attribute of every cell but the clock and
        // the status line.
        for (int row = 1; row <= 24; ++row) {
            for (int col = 1; col <= 80; ++col) {
                uint8_t ch = ' ', attr = 0x70;
                if (row >= 2 && row <= 24) ch = 0xB1, attr = 0x30;
                if (row == 4 && col >= 6 && col <= 76) ch = 0xDF, attr = 0x70;
                if (row >= 5 && row <= 22 && col >= 5 && col <= 76) ch = ' ', attr = 0x70;
                if (row >= 5 && row <= 23 && col == 4) ch = ' ', attr = 0x00;
                if (row >= 5 && row <= 22 && col >= 8 && col <= 15) {
                    ch = static_cast<uint8_t>(LineText(row - 4)[col - 8]);
                    attr = 0x78;
                }
                if (row == 1 && col >= 3 && col <= 27) {
                    ch = static_cast<uint8_t>(std::string("Dorvek Documentation File")[col - 3]);
                    attr = 0x7F;
                }
                if (row == 1 && col >= 54 && col <= 63) {
                    ch = static_cast<uint8_t>(std::string("  Dorvek  ")[col - 54]);
                    attr = 0x3F;
                }
                // Skipped because these cells depend on whether a timer tick has already come.
                if (row == 1 && col >= 69 && col <= 75) continue;  // the clock, below
                // A failed ASSERT leaves only this callback, not the test: the remaining cells go
                // unchecked, but the viewer still gets its Esc and closes.
                ASSERT_EQ(At(col, row).ch, ch) << "column " << col << " row " << row;
                ASSERT_EQ(At(col, row).attr, attr) << "column " << col << " row " << row;
            }
        }
        // The status line, column by column.
        struct StatusCell {
            int col;
            uint8_t ch, attr;
        } status[] = {
            {1, ' ', 0x70},   {2, ' ', 0x70},   {3, 'R', 0x7F},   {4, 'E', 0x7F},
            {5, 'T', 0x7F},   {6, 'U', 0x7F},   {7, 'R', 0x7F},   {8, 'N', 0x7F},
            {9, ' ', 0x78},   {10, ' ', 0x78},  {11, 0xB3, 0x78}, {12, ' ', 0x78},
            {13, ' ', 0x78},  {14, 0x18, 0x7F}, {15, 0x18, 0x7F}, {16, ' ', 0x70},
            {17, ' ', 0x70},  {18, 0xB3, 0x78}, {19, ' ', 0x78},  {20, ' ', 0x78},
            {21, 0x19, 0x7F}, {22, 0x19, 0x7F}, {23, ' ', 0x78},  {24, ' ', 0x78},
            {25, 0xB3, 0x78}, {26, ' ', 0x70},  {27, ' ', 0x70},  {28, 0x18, 0x7F},
            {29, ' ', 0x78},  {30, ' ', 0x78},  {31, 0xB3, 0x78}, {32, ' ', 0x78},
            {33, ' ', 0x78},  {34, 0x19, 0x7F}, {35, ' ', 0x78},  {36, ' ', 0x78},
            {37, 0xB3, 0x78}, {38, ' ', 0x70},  {80, ' ', 0x70},
        };
        for (const auto& c : status) {
            EXPECT_EQ(At(c.col, 25).ch, c.ch) << "status column " << c.col;
            EXPECT_EQ(At(c.col, 25).attr, c.attr) << "status column " << c.col;
        }
        // The table jumps from column 38 to 80; this loop checks the attributes in between as
        // well.
        for (int col = 38; col <= 80; ++col) EXPECT_EQ(At(col, 25).attr, 0x70) << col;
        EXPECT_EQ(CursorPageRow(), 1);
        // Text mode 03h with blinking on.
        EXPECT_EQ(pc::MemB(0x40, 0x49), 0x03);
        // Bit 3 of the attribute controller's mode register makes attribute bit 7 mean blinking.
        // Without it the clock's colon, FFh, would be steady on a bright background.
        EXPECT_TRUE(pc::Vga().attr.mode_control & 0x08);
        // The clock is hooked and writes at the first tick.
        pc::Registers r;
        // Raising the timer interrupt by hand makes the check independent of real time, and the
        // fixed time of day makes the text the same however many ticks came before.
        pc::Intr(0x08, r);
        EXPECT_EQ(Chars(69, 1, 7), " 00:59 ");
        for (int col = 69; col <= 75; ++col) {
            EXPECT_EQ(At(col, 1).attr, col == 72 ? 0xFF : 0x7F) << "clock column " << col;
        }
    });
    fake_input::Esc();
    EXPECT_TRUE(ShowDocumentation());
    // Without this flag a callback that never ran would let the test pass with no cell compared.
    EXPECT_TRUE(checked);
    EXPECT_TRUE(fake_input::Finished());
}

// A page has 18 rows, so the last possible top is the line count less 18: 7 for 25 lines, 32 for
// 50. From row 1, 17 Downs reach row 18 and further ones scroll, so 20 Downs give top 3. PgDn from
// top 20 would reach 38, past 32, so it stops at 32 with the cursor on row 18.
TEST_F(DocViewer, MovesByTheRules) {
    using namespace fake_input;
    struct Case {
        const char* name;
        int lines;
        std::vector<uint8_t> keys;  // scan codes of keys without a character
        int top, cursor;
    };
    auto rep = [](uint8_t k, int n) { return std::vector<uint8_t>(n, k); };
    auto cat = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> v;
        for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const Case cases[] = {
        {"opens on the first page", 25, {}, 0, 1},
        {"End in 25 lines shows 8 to 25", 25, {kEnd}, 7, 18},
        {"Down at the very end does nothing", 25, {kEnd, kDown}, 7, 18},
        {"Up at the very top does nothing", 25, {kUp}, 0, 1},
        {"Down moves the cursor first", 25, {kDown, kDown}, 0, 3},
        {"Down on row 18 scrolls", 50, rep(kDown, 20), 3, 18},
        {"Up on row 1 scrolls back", 50, cat({{kEnd}, rep(kUp, 17 + 5)}), 27, 1},
        {"PgDn from top 20 in 50 lines", 50, cat({{kEnd}, rep(kUp, 17 + 12), {kPgDn}}), 32, 18},
        {"PgUp from top 10", 50, cat({rep(kDown, 17 + 10), {kPgUp}}), 0, 1},
        {"PgUp from top 32 keeps the cursor", 50, {kEnd, kPgUp}, 14, 18},
        {"PgUp at the top puts the cursor on row 1", 50, {kDown, kDown, kPgUp}, 0, 1},
        {"PgDn keeps the cursor row", 100, {kDown, kDown, kPgDn}, 18, 3},
        {"PgDn near the end goes to the last page", 50, {kPgDn, kPgDn}, 32, 18},
        {"PgDn on the last page moves the cursor", 50, {kEnd, kUp, kPgDn}, 32, 18},
        {"Ctrl-PgDn and Ctrl-PgUp", 50, {kCtrlPgDn}, 32, 18},
        {"Ctrl-PgUp", 50, {kCtrlPgDn, kCtrlPgUp}, 0, 1},
        {"Home on the first page", 50, {kDown, kDown, kDown, kHome}, 0, 1},
        {"unknown extended keys are ignored",
         30,
         {kDown, 0x3B, 0x4B, 0x4D, 0x52, 0x53, 0x44},
         0,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        WriteDoc(NumberedLines(c.lines));
        for (uint8_t k : c.keys) Press(k);
        // Comes after the moves, so if the viewer acted on it the position read below would differ
        // from the table.
        Press(0x2D, 'x');  // a plain key the viewer ignores
        // No case expects -1, so a callback that never runs fails the comparison below.
        int top = -1, cursor = -1;
        Check([&] {
            top = ShownLine(1) - 1;
            cursor = CursorPageRow();
            ExpectPage(top);
        });
        Esc();
        EXPECT_TRUE(ShowDocumentation());
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(cursor, c.cursor);
        EXPECT_TRUE(Finished());
    }
}

// End puts the last line kept in page row 18, so its number tells how many lines were loaded: of
// 700 lines the last 51 are dropped, and the two lines behind the Ctrl-Z do not count.
TEST_F(DocViewer, KeepsAtMost649LinesAndStopsAtCtrlZ) {
    struct Case {
        int lines;
        std::string tail;
        int lastShown;
    } cases[] = {
        {700, "", 649},
        {649, "", 649},
        {30, std::string("\x1A") + "Line 031\r\nLine 032\r\n", 30},
        {26, "Line 027", 27},  // a last line without a line end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines");
        Fresh();
        WriteDoc(NumberedLines(c.lines), c.tail);
        int last = 0;
        fake_input::Press(fake_input::kEnd);
        fake_input::Check([&] { last = ShownLine(18); });
        fake_input::Esc();
        EXPECT_TRUE(ShowDocumentation());
        EXPECT_EQ(last, c.lastShown);
        // Holds for a full table of 649 lines as well as a short one: every line loaded has to be
        // released on closing.
        EXPECT_EQ(pc::HeapInUse(), heapBefore);
    }
}

TEST_F(DocViewer, LongLinesAreCutTo67AndTheNextLineFollows) {
    std::vector<std::string> lines = NumberedLines(30);
    std::string digits;
    // Digits that change from column to column show that the cut keeps the start of the line; a
    // run of one letter would look the same from any offset. At 300 characters the line is also
    // longer than the 255 a Pascal string can hold.
    for (int i = 0; i < 300; ++i) digits += static_cast<char>('0' + i % 10);
    lines[1] = std::string(100, 'a');
    lines[2] = digits;
    lines[3] = std::string(255, 'b') + "TAIL";
    WriteDoc(lines);
    fake_input::Check([&] {
        // Text columns are 8 to 74, which makes 67; the 68th character read here is column 75 and
        // must stay blank.
        EXPECT_EQ(Chars(8, 6, 68), std::string(67, 'a') + ' ');
        EXPECT_EQ(Chars(8, 7, 67), digits.substr(0, 67));
        EXPECT_EQ(At(75, 7).ch, ' ');
        EXPECT_EQ(At(75, 7).attr, 0x70);
        EXPECT_EQ(Chars(8, 8, 68), std::string(67, 'b') + ' ');
        EXPECT_EQ(ShownLine(5), 5);
        for (int i = 0; i < kDocumentLineLimit && DocumentLines[i]; ++i) {
            EXPECT_LE(DocumentLines[i][0], 67) << "line " << i;
        }
    });
    fake_input::Esc();
    EXPECT_TRUE(ShowDocumentation());
}

TEST_F(DocViewer, StatusLineButtons) {
    using namespace fake_input;
    // The driver counts 8 units to a text cell, so a cell is the coordinate divided by 8, plus 1:
    // y 196 is row 25 and 190 is row 24; x 264 is column 34, on the down arrow, and 288 is column
    // 37, on a bar.
    constexpr uint16_t kRow25 = 196, kRow24 = 190;
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint16_t>> clicks;  // driver x, y
        int top, cursor;
    };
    const Case cases[] = {
        {"a bar does nothing", {{80, kRow25}, {144, kRow25}}, 32, 18},  // col 11, then End
        {"column 37 and row 24 do nothing", {{288, kRow25}, {264, kRow24}}, 0, 1},
        {"down arrow", {{264, kRow25}}, 0, 2},
        {"end, then up arrow", {{144, kRow25}, {200, kRow25}}, 32, 17},
        {"end, then home", {{144, kRow25}, {96, kRow25}}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        WriteDoc(NumberedLines(50));
        for (auto [x, y] : c.clicks) Click(x, y);
        int top = -1, cursor = -1;
        Check([&] {
            top = ShownLine(1) - 1;
            cursor = CursorPageRow();
        });
        Esc();
        EXPECT_TRUE(ShowDocumentation());
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(cursor, c.cursor);
    }
}

TEST_F(DocViewer, ClickOnReturnEndsAndWaitsForTheRelease) {
    WriteDoc(NumberedLines(30));
    // Column 5 of row 25, held for a while: the viewer ends at once but gives
    // the screen underneath no press to take for a click of its own.
    fake_input::Click(32, 196, 12);
    // No Esc is queued, so the click alone has to end the viewer.
    EXPECT_TRUE(ShowDocumentation());
    EXPECT_TRUE(fake_input::Finished());
    EXPECT_EQ(pc::MemB(0x40, 0x49), 0x12);
}

TEST_F(DocViewer, HoldingTheDownArrowKeepsScrolling) {
    WriteDoc(NumberedLines(50));
    // Each pass of the viewer's wait reads the button twice.
    fake_input::Click(264, 196, 2 * 20);
    int top = -1, cursor = -1;
    fake_input::Check([&] {
        top = ShownLine(1) - 1;
        cursor = CursorPageRow();
        ExpectPage(top);
        // The lit cells of the down arrow end in 7Fh.
        for (int col = 32; col <= 36; ++col) EXPECT_EQ(At(col, 25).attr, 0x7F) << col;
        // The bars on either side keep their colour, so the highlight covers just the five cells
        // of the button.
        EXPECT_EQ(At(31, 25).attr, 0x78);
        EXPECT_EQ(At(37, 25).attr, 0x78);
    });
    fake_input::Esc();
    EXPECT_TRUE(ShowDocumentation());
    // 40 reads at two a pass make 20 passes, each acting as one Down: 17 take the cursor from row
    // 1 to row 18 and 3 scroll, the same result as 20 presses of the key.
    EXPECT_EQ(top, 3);
    EXPECT_EQ(cursor, 18);
}

TEST_F(DocViewer, MouseSetUpWhileOpenAndRestoredAfter) {
    WriteDoc(NumberedLines(30));
    // Starts from the lower half of the graphics screen, so the checks can tell that the viewer
    // itself switches back to the upper half.
    LowerHalfShown = 1;
    SetDisplayStart(0, 280, 80);
    fake_input::Check([&] {
        const fake_input::State& m = fake_input::S();
        EXPECT_EQ(fake_input::LastCall(0x0004).cx, 640);
        EXPECT_EQ(fake_input::LastCall(0x0004).dx, 200);
        EXPECT_EQ(m.minX, 0);
        EXPECT_EQ(m.maxX, 639);
        // With 8 units to a row, 8 keeps the pointer out of the title row and 195 still lies in
        // row 25, the status line.
        EXPECT_EQ(m.minY, 8);
        EXPECT_EQ(m.maxY, 195);
        EXPECT_EQ(m.hMickey, 5);
        EXPECT_EQ(m.vMickey, 9);
        EXPECT_EQ(m.shown, 1);  // the driver's own cursor shows while it waits
        EXPECT_EQ(LowerHalfShown, 0);
        EXPECT_NE(pc::GetIntVector(0x08), timerBefore);
    });
    fake_input::Enter();
    EXPECT_TRUE(ShowDocumentation());
    const fake_input::State& m = fake_input::S();
    // The clock's hook must be gone once the viewer closes, or later ticks would go on writing the
    // time into a screen that is in graphics mode again.
    EXPECT_EQ(pc::GetIntVector(0x08), timerBefore);
    EXPECT_EQ(pc::MemB(0x40, 0x49), 0x12);
    EXPECT_EQ(m.shown, 0);
    EXPECT_EQ(m.minX, 14);  // the pointer limits of the upper half, arrow off
    EXPECT_EQ(m.minY, 15);
    EXPECT_EQ(m.maxX, 607);
    EXPECT_EQ(m.maxY, 449);
    EXPECT_EQ(m.hMickey, 5);
    EXPECT_EQ(m.vMickey, 5);
    EXPECT_EQ(pc::HeapInUse(), heapBefore);
}

TEST_F(DocViewer, UnloadableDocumentGivesTheBoxAndStaysInGraphics) {
    // 24 is one line short of the smallest document the viewer opens; the 25-line cases of
    // MovesByTheRules cover the other side of that limit.
    struct Case {
        const char* name;
        int lines;  // -1: no file; -2: a directory of that name
    } cases[] = {{"24 lines", 24}, {"no file", -1}, {"a directory", -2}, {"empty", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        if (c.lines >= 0) WriteDoc(NumberedLines(c.lines));
        if (c.lines == -2) fs::create_directory(dir / "DORVEK.DOC");
        bool boxSeen = false;
        // Runs while the error box waits. Mode 12h and the untouched timer vector show that the
        // document is judged before the screen changes or the clock starts.
        fake_input::Check([&] {
            boxSeen = true;
            EXPECT_EQ(pc::MemB(0x40, 0x49), 0x12);
            EXPECT_EQ(pc::GetIntVector(0x08), timerBefore);
        });
        fake_input::Enter();  // the error box's button
        EXPECT_FALSE(ShowDocumentation());
        EXPECT_TRUE(boxSeen);
        EXPECT_TRUE(fake_input::Finished());
        EXPECT_EQ(pc::MemB(0x40, 0x49), 0x12);
        // The lines read from a document that is then refused must be released too.
        EXPECT_EQ(pc::HeapInUse(), heapBefore);
    }
}

TEST_F(DocViewer, ShippedManualFitsAndOpens) {
    // The file itself: CR LF line ends, no Ctrl-Z, no tabs or other control
    // characters, 25 to 649 lines of at most 67 characters.
    std::ifstream f(std::string(DORVEK_DIST_DIR) + "/DORVEK.DOC", std::ios::binary);
    ASSERT_TRUE(f) << "the build ships DORVEK.DOC beside the menu";
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t cr = bytes.find("\r\n", start);
        // Has to stop the test here: npos + 2 would wrap round to 1, and the loop would start over
        // without end.
        ASSERT_NE(cr, std::string::npos) << "line " << lines.size() + 1 << " ends in CR LF";
        lines.push_back(bytes.substr(start, cr - start));
        start = cr + 2;
    }
    ASSERT_GE(lines.size(), 25u);
    ASSERT_LE(lines.size(), 649u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 67u) << "line " << i + 1;
        // The unsigned type matters: as signed char, bytes from 80h up would be negative and fail
        // the comparison.
        for (unsigned char c : lines[i]) EXPECT_GE(c, 0x20) << "line " << i + 1;
    }
    EXPECT_NE(bytes.find("05/94"), std::string::npos);

    // The viewer reads it whole: End shows its last lines.
    HomeDirectory = ShortString(pc::DosPathOfHost(DORVEK_DIST_DIR) + "\\");
    uint16_t kept = 0;
    std::string lastRow;
    fake_input::Press(fake_input::kEnd);
    fake_input::Check([&] {
        while (kept < kDocumentLineLimit && DocumentLines[kept]) ++kept;
        lastRow = Chars(8, 22, 67);
    });
    fake_input::Esc();
    EXPECT_TRUE(ShowDocumentation());
    EXPECT_EQ(kept, lines.size());
    // The last line may be shorter than the 67 columns read from the screen, so only its own
    // length is compared.
    std::string last = lines.back();
    EXPECT_EQ(lastRow.substr(0, last.size()), last);
}

}  // namespace
