// The mouse driver at interrupt 33h: position within limits, two buttons,
// the show/hide counter with a software text cursor, the user event handler,
// and the stored speed values. Host positions arrive already in driver
// coordinates (host_input.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/devices/devices.h"
#include "platform/devices/input_queue.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"

namespace pc {

namespace {
// Event condition bits of function 000Ch, as the handler gets them in AX.
constexpr uint16_t kMoved = 0x01;
constexpr uint16_t kLeftPressed = 0x02;
constexpr uint16_t kLeftReleased = 0x04;
constexpr uint16_t kRightPressed = 0x08;
constexpr uint16_t kRightReleased = 0x10;

// How long a button change waits for the program to see the one before it. A
// program that never reads the buttons must not have its pointer stopped for
// good behind a held release.
constexpr uint64_t kMaxHoldMs = 500;

// Reads of function 0003h that must report a button change before the next
// change of that button comes. A wait loop reads it twice a round, once for
// the buttons and once for the position alone (whose caller ignores BX);
// two reports reach the one that looks at the buttons, whichever comes first.
constexpr uint8_t kReportsBeforeNextChange = 2;

// The handler's conditions that tell of a change of one button.
uint16_t ButtonConditions(int button) {
    return button == 0 ? kLeftPressed | kLeftReleased : kRightPressed | kRightReleased;
}

struct Driver {
    bool installed = false;
    uint8_t mode = 0xFF;  // the video mode the limits belong to
    int x = 0, y = 0;
    int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    uint16_t buttons = 0;  // bit 0 left, bit 1 right
    // For each button, how many more reads of function 0003h must report
    // its last change before the next one is delivered (0: seen), and when
    // it changed.
    uint8_t reports_due[2] = {0, 0};
    uint64_t changed_at[2] = {0, 0};
    // Whether the program reads the buttons with function 0003h at all since
    // the last reset; a program that only has a handler is waited for only on
    // the buttons in its mask. Until it has done either, every change waits
    // for its reads: the first read after a reset comes some polls after it.
    bool reads_buttons = false;
    int show_count = -1;  // the cursor is shown at 0, hidden below
    uint16_t handler_mask = 0;
    FarPtr handler;
    uint16_t mickeys_x = 8, mickeys_y = 16;  // mickeys per 8 pixels
    uint16_t sensitivity[3] = {50, 50, 50};  // horizontal, vertical, double-speed threshold
    int16_t hot_x = 0, hot_y = 0;
    FarPtr pointer_masks;
    // Text cursor: the cell becomes (cell AND screen mask) XOR cursor mask;
    // the defaults keep the character and invert both colours.
    uint16_t screen_mask = 0xFFFF, cursor_mask = 0x7700;
};
Driver g_mouse;

// The text cell the cursor has changed, to put back when it moves or hides.
struct DrawnCell {
    bool drawn = false;
    uint8_t mode = 0;
    uint16_t seg = 0, ofs = 0;
    uint16_t saved = 0;  // the cell before the cursor
    uint16_t shown = 0;  // the cell with the cursor
};
DrawnCell g_cell;

uint8_t VideoMode() {
    return *LowPtr(kBiosDataSeg, kVideoModeOfs);
}
bool IsTextMode(uint8_t mode) {
    return mode <= 0x03 || mode == 0x07;
}
int TextColumns() {
    uint16_t c = static_cast<uint16_t>(LowPtr(kBiosDataSeg, kColumnsOfs)[0] |
                                       LowPtr(kBiosDataSeg, kColumnsOfs)[1] << 8);
    return c == 40 ? 40 : 80;
}
int TextRows() {
    uint8_t r = *LowPtr(kBiosDataSeg, kRowsOfs);
    return r == 0 ? 25 : r + 1;
}

// The whole screen of a mode in driver coordinates: 640 wide in every mode
// (40-column text and 320-pixel modes count double), text rows 8 high.
void FullScreenLimits(int& max_x, int& max_y) {
    uint8_t mode = VideoMode() & 0x7F;
    max_x = 639;
    if (IsTextMode(mode)) {
        max_y = TextRows() * 8 - 1;
    } else if (mode == 0x0F || mode == 0x10) {
        max_y = 349;
    } else if (mode == 0x11 || mode == 0x12) {
        max_y = 479;
    } else {
        max_y = 199;
    }
}

void Clamp() {
    g_mouse.x = std::clamp(g_mouse.x, g_mouse.min_x, g_mouse.max_x);
    g_mouse.y = std::clamp(g_mouse.y, g_mouse.min_y, g_mouse.max_y);
}

void UndrawCursor() {
    if (!g_cell.drawn) return;
    g_cell.drawn = false;
    // After a mode change, or when the program has written the cell itself,
    // the saved cell is stale: putting it back would destroy newer text.
    if ((VideoMode() & 0x7F) != g_cell.mode) return;
    if (MemW(g_cell.seg, g_cell.ofs) != g_cell.shown) return;
    SetMemW(g_cell.seg, g_cell.ofs, g_cell.saved);
}

// Brings the software text cursor in line with the driver's state. In
// graphics modes the driver draws nothing: the program draws its own pointer.
void RefreshCursor() {
    uint8_t mode = VideoMode() & 0x7F;
    bool want = g_mouse.installed && g_mouse.show_count >= 0 && IsTextMode(mode);
    uint16_t seg = 0, ofs = 0;
    if (want) {
        int columns = TextColumns();
        int col = std::min(g_mouse.x / (640 / columns), columns - 1);
        int row = std::min(g_mouse.y / 8, TextRows() - 1);
        uint16_t page_start =
            static_cast<uint16_t>(*LowPtr(kBiosDataSeg, 0x4E) | *LowPtr(kBiosDataSeg, 0x4F) << 8);
        seg = mode == 0x07 ? 0xB000 : 0xB800;
        ofs = static_cast<uint16_t>(page_start + (row * columns + std::max(col, 0)) * 2);
    }
    if (g_cell.drawn && (!want || g_cell.seg != seg || g_cell.ofs != ofs || g_cell.mode != mode)) {
        UndrawCursor();
    }
    if (want && !g_cell.drawn) {
        g_cell = DrawnCell{true, mode, seg, ofs, MemW(seg, ofs), 0};
        g_cell.shown =
            static_cast<uint16_t>((g_cell.saved & g_mouse.screen_mask) ^ g_mouse.cursor_mask);
        SetMemW(seg, ofs, g_cell.shown);
    }
}

// Like the drivers of the time, which watch int 10h, the driver notices a
// mode set: the limits become the whole new screen. The mode set has cleared
// the screen, so a cell saved under the text cursor is forgotten.
void SyncMode() {
    uint8_t mode = VideoMode() & 0x7F;
    if (mode == g_mouse.mode) return;
    g_mouse.mode = mode;
    g_cell.drawn = false;
    g_mouse.min_x = 0;
    g_mouse.min_y = 0;
    FullScreenLimits(g_mouse.max_x, g_mouse.max_y);
    Clamp();
}

// The buttons stay as they are, and so does a change the program has not
// read yet: a click taken by a poll just before the reset still shows its
// press to the reads after it.
void ResetDriver() {
    SyncMode();
    UndrawCursor();
    g_mouse.show_count = -1;
    g_mouse.reads_buttons = false;
    g_mouse.min_x = 0;
    g_mouse.min_y = 0;
    FullScreenLimits(g_mouse.max_x, g_mouse.max_y);
    g_mouse.x = (g_mouse.max_x + 1) / 2;
    g_mouse.y = (g_mouse.max_y + 1) / 2;
    g_mouse.handler_mask = 0;
    g_mouse.handler = FarPtr{};
    g_mouse.mickeys_x = 8;
    g_mouse.mickeys_y = 16;
    g_mouse.hot_x = g_mouse.hot_y = 0;
    g_mouse.pointer_masks = FarPtr{};
    g_mouse.screen_mask = 0xFFFF;
    g_mouse.cursor_mask = 0x7700;
}

// Whether a change of `button` must be read before the next one comes: not
// for a program that has only a handler, and that handler not for this
// button.
bool WaitsForReads(int button) {
    const bool handler_only =
        !g_mouse.reads_buttons && !g_mouse.handler.IsNull() && g_mouse.handler_mask != 0;
    return !handler_only || (g_mouse.handler_mask & ButtonConditions(button)) != 0;
}

// Coordinates in registers are signed 16-bit values.
int Signed(uint16_t v) {
    return static_cast<int16_t>(v);
}

void MouseService(Registers& r) {
    SyncMode();
    switch (r.ax) {
        case 0x0000:  // reset driver and read status
            ResetDriver();
            r.ax = 0xFFFF;
            r.bx = 2;
            CurrentHost().MovePointer(g_mouse.x, g_mouse.y);
            break;
        case 0x0021:  // software reset: the same without a hardware check
            ResetDriver();
            r.ax = 0xFFFF;
            r.bx = 2;
            break;
        case 0x0001:  // show cursor
            if (g_mouse.show_count < 0) ++g_mouse.show_count;
            RefreshCursor();
            break;
        case 0x0002:  // hide cursor
            --g_mouse.show_count;
            RefreshCursor();
            break;
        case 0x0003:  // position and button status
            MachinePoll(false);
            r.bx = g_mouse.buttons;
            for (uint8_t& due : g_mouse.reports_due) due = due > 0 ? due - 1 : 0;
            g_mouse.reads_buttons = true;
            r.cx = static_cast<uint16_t>(g_mouse.x);
            r.dx = static_cast<uint16_t>(g_mouse.y);
            break;
        case 0x0004:  // set position
            g_mouse.x = Signed(r.cx);
            g_mouse.y = Signed(r.dx);
            Clamp();
            CurrentHost().MovePointer(g_mouse.x, g_mouse.y);
            RefreshCursor();
            break;
        case 0x0007:    // horizontal limits
        case 0x0008: {  // vertical limits
            int lo = std::min(Signed(r.cx), Signed(r.dx));
            int hi = std::max(Signed(r.cx), Signed(r.dx));
            if (r.ax == 0x0007) {
                g_mouse.min_x = lo;
                g_mouse.max_x = hi;
            } else {
                g_mouse.min_y = lo;
                g_mouse.max_y = hi;
            }
            Clamp();
            RefreshCursor();
            break;
        }
        case 0x0009:  // graphics cursor: hot spot and masks (the program draws its own)
            g_mouse.hot_x = static_cast<int16_t>(r.bx);
            g_mouse.hot_y = static_cast<int16_t>(r.cx);
            g_mouse.pointer_masks = FarPtr{r.dx, r.es};
            break;
        case 0x000A:  // text cursor: BX 0 selects the software cursor with its masks
            if (r.bx == 0) {
                UndrawCursor();
                g_mouse.screen_mask = r.cx;
                g_mouse.cursor_mask = r.dx;
                RefreshCursor();
            }
            break;
        case 0x000C:  // user event handler
            g_mouse.handler_mask = r.cx;
            g_mouse.handler = FarPtr{r.dx, r.es};
            break;
        case 0x000F:  // mickey to pixel ratio
            g_mouse.mickeys_x = r.cx;
            g_mouse.mickeys_y = r.dx;
            break;
        case 0x001A:  // set sensitivity
            g_mouse.sensitivity[0] = r.bx;
            g_mouse.sensitivity[1] = r.cx;
            g_mouse.sensitivity[2] = r.dx;
            break;
        case 0x001B:  // get sensitivity
            r.bx = g_mouse.sensitivity[0];
            r.cx = g_mouse.sensitivity[1];
            r.dx = g_mouse.sensitivity[2];
            break;
        default:
            break;
    }
}
}  // namespace

void InstallMouseDriver() {
    g_mouse = Driver{};
    g_cell = DrawnCell{};
    const char* setting = std::getenv("DORVEK_MOUSE");
    if (setting && std::strcmp(setting, "none") == 0) {
        SetMouseInputAccepted(false);
        SetIntVector(0x33, FarPtr{});
        return;
    }
    g_mouse.installed = true;
    SetMouseInputAccepted(true);
    ResetDriver();
    SetIntVector(0x33, RegisterFarProc(&MouseService, 0xF000));
}

void MouseDeliver() {
    if (!g_mouse.installed) return;
    SyncMode();
    uint16_t conditions = 0;
    MouseEvent e;
    while (PeekMouseEvent(e) && e.kind == MouseEvent::kMove) {
        DropMouseEvent();
        int old_x = g_mouse.x, old_y = g_mouse.y;
        g_mouse.x = e.x;
        g_mouse.y = e.y;
        Clamp();
        if (g_mouse.x != old_x || g_mouse.y != old_y) conditions |= kMoved;
    }
    // One button change per poll, and a change of a button only after the
    // program has seen its change before: a click whose press and release
    // arrive between two of its reads would otherwise come and go while the
    // program polls the keyboard, and the next read of function 0003h would
    // find the button up as before. Everything behind a held change waits
    // with it, so the release still comes where the pointer was.
    if (PeekMouseEvent(e) && e.kind == MouseEvent::kButton) {
        uint16_t bit = static_cast<uint16_t>(1 << e.button);
        const uint64_t now = HostMillis();
        const bool held =
            g_mouse.reports_due[e.button] > 0 && now - g_mouse.changed_at[e.button] < kMaxHoldMs;
        if (!held) DropMouseEvent();
        if (!held && ((g_mouse.buttons & bit) != 0) != e.down) {
            g_mouse.buttons ^= bit;
            if (WaitsForReads(e.button)) {
                g_mouse.reports_due[e.button] = kReportsBeforeNextChange;
            }
            g_mouse.changed_at[e.button] = now;
            if (e.button == 0) conditions |= e.down ? kLeftPressed : kLeftReleased;
            if (e.button == 1) conditions |= e.down ? kRightPressed : kRightReleased;
        }
    }
    if (conditions == 0) return;
    RefreshCursor();
    uint16_t matched = conditions & g_mouse.handler_mask;
    if (matched && !g_mouse.handler.IsNull()) {
        // The handler is told of these changes: they count as seen.
        if (matched & ButtonConditions(0)) g_mouse.reports_due[0] = 0;
        if (matched & ButtonConditions(1)) g_mouse.reports_due[1] = 0;
        Registers r;
        r.ax = matched;
        r.bx = g_mouse.buttons;
        r.cx = static_cast<uint16_t>(g_mouse.x);
        r.dx = static_cast<uint16_t>(g_mouse.y);
        CallFar(g_mouse.handler, r);
    }
}

}  // namespace pc
