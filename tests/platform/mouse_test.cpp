// The mouse driver at int 33h as the program sees it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/host_input.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "tests/platform/bios_call.h"
#include "tests/platform/fake_host.h"

namespace {

using devices_test::BootWithRecordingHost;
using devices_test::HostRecord;

pc::Registers Mouse(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return CallInterrupt(0x33, ax, bx, cx, dx);
}

void SetBiosMode(uint8_t mode) {
    pc::SetMemB(0x40, pc::kVideoModeOfs, mode);
    pc::SetMemW(0x40, pc::kColumnsOfs, 80);
    pc::SetMemB(0x40, pc::kRowsOfs, 24);
}

struct Status {
    uint16_t buttons, x, y;
    bool operator==(const Status&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Status& s) {
    return os << "buttons " << s.buttons << " at " << s.x << "," << s.y;
}
Status Read() {
    pc::Registers r = Mouse(0x0003);
    return {r.bx, r.cx, r.dx};
}

TEST(MouseDriver, AbsentWithMouseNoneAndPresentOtherwise) {
    setenv("DORVEK_MOUSE", "none", 1);
    pc::BootTestMachine();
    EXPECT_EQ(pc::MemL(0, 0xCC), 0u) << "vector 33h must be empty";
    pc::HostMouseAt(10, 10);
    pc::HostMouseButton(0, true);
    EXPECT_TRUE(pc::HostInputIdle()) << "without a driver the host's mouse events are not kept";
    unsetenv("DORVEK_MOUSE");
    pc::BootTestMachine();
    EXPECT_NE(pc::MemL(0, 0xCC), 0u);
}

TEST(MouseDriver, ResetCentresWithinTheWholeScreenOfTheMode) {
    struct Case {
        uint8_t mode;
        Status centre, corner;
    };
    const Case cases[] = {
        {0x12, {0, 320, 240}, {0, 639, 479}},
        {0x03, {0, 320, 100}, {0, 639, 199}},
        {0x13, {0, 320, 100}, {0, 639, 199}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(c.mode));
        HostRecord host;
        BootWithRecordingHost(host);
        SetBiosMode(c.mode);
        pc::Registers r = Mouse(0x0000);
        EXPECT_EQ(r.ax, 0xFFFF);
        EXPECT_EQ(r.bx, 2);
        EXPECT_EQ(Read(), c.centre);
        ASSERT_EQ(host.pointer_moves.size(), 1u) << "the reset puts the host pointer at the centre";
        EXPECT_EQ(host.pointer_moves[0], std::make_pair(int{c.centre.x}, int{c.centre.y}));
        pc::HostMouseAt(5000, 5000);
        EXPECT_EQ(Read(), c.corner);
    }
}

TEST(MouseDriver, LimitsClampTheHostPositionAndSetPosition) {
    HostRecord host;
    BootWithRecordingHost(host);
    SetBiosMode(0x12);
    Mouse(0x0000);
    Mouse(0x0007, 0, 3, 615);
    Mouse(0x0008, 0, 456, 4);  // given the wrong way round: the driver orders them
    struct Case {
        int x, y;
        Status seen;
    };
    const Case cases[] = {
        {100, 100, {0, 100, 100}}, {0, 800, {0, 3, 456}},     {700, 0, {0, 615, 4}},
        {-20, -20, {0, 3, 4}},     {615, 456, {0, 615, 456}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host at " << c.x << "," << c.y);
        pc::HostMouseAt(c.x, c.y);
        EXPECT_EQ(Read(), c.seen);
    }
    host.pointer_moves.clear();
    Mouse(0x0004, 0, 640, 200);
    EXPECT_EQ(Read(), (Status{0, 615, 200}));
    ASSERT_EQ(host.pointer_moves.size(), 1u);
    EXPECT_EQ(host.pointer_moves[0], std::make_pair(615, 200));
    // Narrower limits take the position with them.
    Mouse(0x0008, 0, 283, 735);
    EXPECT_EQ(Read(), (Status{0, 615, 283}));
}

TEST(MouseDriver, ModeSetGivesTheWholeNewScreenAsLimits) {
    pc::BootTestMachine();
    SetBiosMode(0x12);
    Mouse(0x0000);
    Mouse(0x0007, 0, 3, 615);
    Mouse(0x0008, 0, 4, 456);
    // Into text mode, as the documentation viewer goes: the far corner is
    // the whole text screen's, then the viewer's own limits apply.
    SetBiosMode(0x03);
    Mouse(0x0004, 0, 640, 200);
    EXPECT_EQ(Read(), (Status{0, 639, 199}));
    Mouse(0x0008, 0, 8, 195);
    EXPECT_EQ(Read(), (Status{0, 639, 195}));
    SetBiosMode(0x12);
    pc::HostMouseAt(639, 479);
    EXPECT_EQ(Read(), (Status{0, 639, 479}));
}

TEST(MouseDriver, ButtonsReachTheProgramOneChangeAPoll) {
    pc::BootTestMachine();
    Mouse(0x0000);
    pc::HostMouseButton(0, true);
    pc::HostMouseButton(0, false);
    pc::HostMouseButton(1, true);
    EXPECT_EQ(Read().buttons, 1) << "a quick click is seen pressed first";
    EXPECT_EQ(Read().buttons, 1) << "and stays pressed for two reads";
    EXPECT_EQ(Read().buttons, 0);
    EXPECT_EQ(Read().buttons, 2);
    EXPECT_TRUE(pc::HostInputIdle());
}

struct HandlerCall {
    uint16_t ax, bx, cx, dx;
    bool operator==(const HandlerCall&) const = default;
};
std::vector<HandlerCall> g_calls;
void RecordingHandler(pc::Registers& r) {
    g_calls.push_back({r.ax, r.bx, r.cx, r.dx});
}

TEST(MouseDriver, EventHandlerSeesOnlyChangesInItsMask) {
    pc::BootTestMachine();
    SetBiosMode(0x12);
    Mouse(0x0000);
    pc::FarPtr handler = pc::RegisterFarProc(&RecordingHandler);
    pc::Registers r;
    r.ax = 0x000C;
    r.cx = 0x18;  // right button pressed or released
    r.es = handler.seg;
    r.dx = handler.ofs;
    pc::Intr(0x33, r);
    g_calls.clear();

    pc::HostMouseButton(0, true);   // left press: not in the mask
    pc::HostMouseAt(50, 60);        // a move: not in the mask
    pc::HostMouseButton(1, true);   // right press, left still down
    pc::HostMouseButton(0, false);  // left release: not in the mask
    pc::HostMouseButton(1, false);  // right release
    for (int i = 0; i < 10; ++i) pc::MachinePoll(false);
    const std::vector<HandlerCall> expected = {{0x08, 0x03, 50, 60}, {0x10, 0x00, 50, 60}};
    ASSERT_EQ(g_calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_calls[i].ax, expected[i].ax);
        EXPECT_EQ(g_calls[i].bx, expected[i].bx);
        EXPECT_EQ(g_calls[i].cx, expected[i].cx);
        EXPECT_EQ(g_calls[i].dx, expected[i].dx);
    }

    // Mask 0 switches the handler off; a reset does as well.
    r.ax = 0x000C;
    r.cx = 0;
    pc::Intr(0x33, r);
    g_calls.clear();
    pc::HostMouseButton(1, true);
    pc::MachinePoll(false);
    EXPECT_TRUE(g_calls.empty());
}

TEST(MouseDriver, SensitivityKeepsWhatWasSet) {
    pc::BootTestMachine();
    Mouse(0x0000);
    pc::Registers r = Mouse(0x001B);
    EXPECT_EQ(r.bx, 50);
    EXPECT_EQ(r.cx, 50);
    EXPECT_EQ(r.dx, 50);
    Mouse(0x001A, 30, 70, 10);
    r = Mouse(0x001B);
    EXPECT_EQ(r.bx, 30);
    EXPECT_EQ(r.cx, 70);
    EXPECT_EQ(r.dx, 10);
}

uint16_t Cell(int col, int row) {
    return pc::MemW(0xB800, static_cast<uint16_t>((row * 80 + col) * 2));
}
void SetCell(int col, int row, uint16_t v) {
    pc::SetMemW(0xB800, static_cast<uint16_t>((row * 80 + col) * 2), v);
}

TEST(MouseDriver, TextCursorInvertsTheCellUnderThePointer) {
    pc::BootTestMachine();
    SetBiosMode(0x03);
    Mouse(0x0000);
    SetCell(10, 5, 0x1758);  // 'X' grey on blue
    SetCell(11, 5, 0x7041);  // 'A' black on grey
    Mouse(0x0004, 0, 80, 40);
    EXPECT_EQ(Cell(10, 5), 0x1758) << "hidden after the reset";
    Mouse(0x0001);
    EXPECT_EQ(Cell(10, 5), 0x6058) << "both colours inverted, the character kept";
    pc::HostMouseAt(95, 47);
    pc::MachinePoll(false);
    EXPECT_EQ(Cell(10, 5), 0x1758);
    EXPECT_EQ(Cell(11, 5), 0x0741);
    Mouse(0x0002);
    EXPECT_EQ(Cell(11, 5), 0x7041);
    // The counter: two hides need two shows; shows beyond visible do not count.
    Mouse(0x0002);
    Mouse(0x0001);
    EXPECT_EQ(Cell(11, 5), 0x7041);
    Mouse(0x0001);
    EXPECT_EQ(Cell(11, 5), 0x0741);
    Mouse(0x0001);
    Mouse(0x0002);
    EXPECT_EQ(Cell(11, 5), 0x7041);
}

TEST(MouseDriver, TextCursorNeverRestoresOverNewText) {
    pc::BootTestMachine();
    SetBiosMode(0x03);
    Mouse(0x0000);
    SetCell(0, 0, 0x0741);
    Mouse(0x0004, 0, 0, 0);
    Mouse(0x0001);
    SetCell(0, 0, 0x1E42);  // the program writes the cell under the cursor
    Mouse(0x0002);
    EXPECT_EQ(Cell(0, 0), 0x1E42);
}

TEST(MouseDriver, NoDriverCursorInGraphicsMode) {
    pc::BootTestMachine();
    SetBiosMode(0x12);
    Mouse(0x0000);
    SetCell(40, 12, 0x0741);
    Mouse(0x0004, 0, 320, 96);
    Mouse(0x0001);
    EXPECT_EQ(Cell(40, 12), 0x0741);
}

TEST(MouseDriver, DisplayStartLineFollowsTheCrtc) {
    pc::BootTestMachine();
    pc::VgaAdapter& vga = pc::Vga();
    vga.crtc.reg[0x13] = 40;  // 80 bytes a line
    vga.crtc.reg[0x0C] = (280 * 80) >> 8;
    vga.crtc.reg[0x0D] = (280 * 80) & 0xFF;
    vga.gc.misc |= 0x01;
    EXPECT_EQ(pc::DisplayStartLine(), 280);
    vga.gc.misc &= ~0x01;
    EXPECT_EQ(pc::DisplayStartLine(), 0) << "text mode";
    vga.gc.misc |= 0x01;
    vga.crtc.reg[0x13] = 0;
    EXPECT_EQ(pc::DisplayStartLine(), 0) << "no line length: no division";
}

// A wait loop as the program's: ask the keyboard (int 16h function 01h,
// which polls the machine too), then the buttons.
void PollKeyboard() {
    pc::Registers k;
    k.ax = 0x0100;
    pc::Intr(0x16, k);
}
uint16_t KeyThenButtons() {
    PollKeyboard();
    return Read().buttons;
}

// A tap whose press and release the host delivers between two rounds of the
// program's loop: the keyboard's poll takes the press, and without holding
// the release back the button read's own poll would take the release before
// it answers, so the program would never see the button down.
TEST(MouseDriver, APressAndReleaseWithinOnePollBothReachTheProgram) {
    struct Case {
        const char* what;
        std::vector<int> buttons;  // button numbers, each pressed then released
        std::vector<uint16_t> seen;
    } cases[] = {
        // Each change stays for two reads of the buttons.
        {"one tap", {0}, {1, 1, 0, 0}},
        {"a double tap", {0, 0}, {1, 1, 0, 0, 1, 1, 0, 0}},
        {"a right tap", {1}, {2, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::BootTestMachine();
        SetBiosMode(0x12);
        Mouse(0x0000);
        Read();
        for (int b : c.buttons) {
            pc::HostMouseButton(b, true);
            pc::HostMouseButton(b, false);
        }
        std::vector<uint16_t> seen;
        for (std::size_t i = 0; i < c.seen.size(); ++i) seen.push_back(KeyThenButtons());
        EXPECT_EQ(seen, c.seen);
    }
}

// The program's first reads after a reset: a tap that a poll took before
// the reset (the machine polls while the program starts), or that waits in
// the queue at the reset, shows its press to the program's loop before its
// release, also when the first read after the reset asks for the other
// button (the menu reads the right button once before it waits).
TEST(MouseDriver, ATapAroundTheResetReachesTheFirstReads) {
    struct Case {
        const char* what;
        bool poll_before_reset;  // a poll takes the press before the program resets
        int reads_before_loop;   // reads of function 0003h before the loop's rounds
        std::vector<uint16_t> seen;
    } cases[] = {
        {"taken before the reset", true, 0, {1, 1, 0, 0}},
        {"queued at the reset", false, 0, {1, 1, 0, 0}},
        {"taken before the reset, one read first", true, 1, {1, 0, 0}},
        {"queued at the reset, one read first", false, 1, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::BootTestMachine();
        SetBiosMode(0x12);
        pc::HostMouseButton(0, true);
        pc::HostMouseButton(0, false);
        if (c.poll_before_reset) PollKeyboard();
        Mouse(0x0000);
        PollKeyboard();
        for (int i = 0; i < c.reads_before_loop; ++i) Read();
        std::vector<uint16_t> seen;
        for (std::size_t i = 0; i < c.seen.size(); ++i) seen.push_back(KeyThenButtons());
        EXPECT_EQ(seen, c.seen);
        EXPECT_TRUE(pc::HostInputIdle());
    }
}

TEST(MouseDriver, AReleaseWaitsWithTheMovesBehindIt) {
    pc::BootTestMachine();
    SetBiosMode(0x12);
    Mouse(0x0000);
    Read();
    pc::HostMouseAt(100, 100);
    pc::HostMouseButton(0, true);
    pc::HostMouseButton(0, false);
    pc::HostMouseAt(300, 300);
    // The keyboard's poll takes the move and the press; the button reads then
    // find the press where it happened, and only after them come the release
    // and the move.
    for (int round = 0; round < 2; ++round) {
        PollKeyboard();
        EXPECT_EQ(Read(), (Status{1, 100, 100}));
    }
    PollKeyboard();
    EXPECT_EQ(Read(), (Status{0, 300, 300}));
}

TEST(MouseDriver, AHandlerSeeingThePressLetsTheReleaseThrough) {
    pc::BootTestMachine();
    SetBiosMode(0x12);
    Mouse(0x0000);
    pc::FarPtr handler = pc::RegisterFarProc(&RecordingHandler);
    pc::Registers r;
    r.ax = 0x000C;
    r.cx = 0x18;
    r.es = handler.seg;
    r.dx = handler.ofs;
    pc::Intr(0x33, r);
    g_calls.clear();
    pc::HostMouseButton(1, true);
    pc::HostMouseButton(1, false);
    pc::MachinePoll(false);
    pc::MachinePoll(false);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].ax, 0x08);
    EXPECT_EQ(g_calls[1].ax, 0x10);
}

// A program that read the buttons once and then stops reading them does not
// keep the pointer behind a held release for good.
TEST(MouseDriver, AHeldReleaseComesAfterHalfASecondUnread) {
    pc::BootTestMachine();
    SetBiosMode(0x12);
    Mouse(0x0000);
    Read();
    pc::HostMouseButton(0, true);
    pc::HostMouseButton(0, false);
    pc::HostMouseAt(200, 150);
    pc::MachinePoll(false);
    pc::MachinePoll(false);
    EXPECT_FALSE(pc::HostInputIdle()) << "the release waits for a read of the press";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    for (int i = 0; i < 3; ++i) pc::MachinePoll(false);
    EXPECT_TRUE(pc::HostInputIdle());
    EXPECT_EQ(Read(), (Status{0, 200, 150}));
}

}  // namespace
