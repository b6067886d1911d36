// Test doubles for the keyboard BIOS (int 16h) and the mouse driver (int 33h),
// installed over the machine's own vectors, with a timeline of input.
//
// Every poll the program makes (int 16h function 01h, int 33h function 03h)
// counts; every kPollsPerStep polls the next step of the timeline takes
// effect: the mouse moves, a button changes (the driver's event handler runs
// when its mask asks for that change), the keyboard flags change (int 09h
// runs, as the hardware interrupt would) or a key arrives in the buffer. So a
// step stands for a moment at which a person's hand moves, and the program
// sees each state for several passes of its wait loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "actions/settings.h"
#include "core/startup.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/regions.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "screens/task_screen.h"
#include "state/globals.h"
#include "widgets/halves.h"

namespace fakes {

struct Step {
    int x = -1, y = -1;           // mouse position in driver coordinates, -1 unchanged
    int buttons = -1;             // bit 0 left, bit 1 right; -1 unchanged
    int kbdFlags = -1;            // new value of 0040:0017, followed by int 09h; -1 unchanged
    uint16_t key = 0;             // a BIOS key word (scan << 8 | character) put into the buffer
    std::function<void()> probe;  // runs at this moment: a look at the screen while it waits
};

inline Step MoveTo(int x, int y) {
    Step s;
    s.x = x;
    s.y = y;
    return s;
}
inline Step Buttons(int b) {
    Step s;
    s.buttons = b;
    return s;
}
inline Step Flags(int f) {
    Step s;
    s.kbdFlags = f;
    return s;
}
inline Step Key(uint16_t word) {
    Step s;
    s.key = word;
    return s;
}
inline Step Idle() {
    return Step{};
}
inline Step Probe(std::function<void()> f) {
    Step s;
    s.probe = std::move(f);
    return s;
}

constexpr int kPollsPerStep = 12;
// After the timeline has run out, this many more polls mean the program
// waits for input that the test never gives.
constexpr int kPollsAfterEnd = 20000;

struct MouseCall {
    uint16_t ax, bx, cx, dx, es;
};

struct State {
    bool mousePresent = true;
    uint16_t resetAnswer = 0xFFFF;
    int x = 320, y = 240;
    uint16_t buttons = 0;
    uint16_t minX = 0, maxX = 639, minY = 0, maxY = 479;
    uint16_t sensitivity[3] = {50, 50, 50};
    uint16_t mask = 0;
    pc::FarPtr handler;
    std::vector<MouseCall> calls;
    std::deque<uint16_t> keys;
    std::vector<Step> timeline;
    std::size_t applied = 0;
    long polls = 0;
};

inline State& S() {
    static State s;
    return s;
}

inline void Clamp() {
    State& s = S();
    if (s.x < s.minX) s.x = s.minX;
    if (s.x > s.maxX) s.x = s.maxX;
    if (s.y < s.minY) s.y = s.minY;
    if (s.y > s.maxY) s.y = s.maxY;
}

inline void Apply(const Step& step) {
    State& s = S();
    if (step.x >= 0) s.x = step.x;
    if (step.y >= 0) s.y = step.y;
    Clamp();
    if (step.buttons >= 0 && step.buttons != s.buttons) {
        uint16_t old = s.buttons;
        s.buttons = static_cast<uint16_t>(step.buttons);
        uint16_t condition = 0;
        if (!(old & 1) && (s.buttons & 1)) condition |= 0x02;
        if ((old & 1) && !(s.buttons & 1)) condition |= 0x04;
        if (!(old & 2) && (s.buttons & 2)) condition |= 0x08;
        if ((old & 2) && !(s.buttons & 2)) condition |= 0x10;
        if (condition & s.mask) {
            pc::Registers r;
            r.ax = condition;
            r.bx = s.buttons;
            r.cx = static_cast<uint16_t>(s.x);
            r.dx = static_cast<uint16_t>(s.y);
            pc::CallFar(s.handler, r);
        }
    }
    if (step.kbdFlags >= 0) {
        pc::SetMemB(pc::kBiosDataSeg, pc::kKbdFlagsOfs, static_cast<uint8_t>(step.kbdFlags));
        pc::Registers r;
        pc::Intr(0x09, r);
    }
    if (step.key != 0) s.keys.push_back(step.key);
    if (step.probe) step.probe();
}

inline void Poll() {
    State& s = S();
    ++s.polls;
    std::size_t due = static_cast<std::size_t>(s.polls / kPollsPerStep);
    while (s.applied < s.timeline.size() && s.applied < due) Apply(s.timeline[s.applied++]);
    if (s.applied == s.timeline.size() &&
        s.polls > static_cast<long>(s.timeline.size()) * kPollsPerStep + kPollsAfterEnd) {
        throw std::runtime_error("the program still waits after the last input step");
    }
}

inline void MouseDriver(pc::Registers& r) {
    State& s = S();
    s.calls.push_back({r.ax, r.bx, r.cx, r.dx, r.es});
    switch (r.ax) {
        case 0x0000:
            r.ax = s.resetAnswer;
            r.bx = 2;
            s.mask = 0;
            break;
        case 0x0003:
            Poll();
            r.bx = s.buttons;
            r.cx = static_cast<uint16_t>(s.x);
            r.dx = static_cast<uint16_t>(s.y);
            break;
        case 0x0004:
            s.x = r.cx;
            s.y = r.dx;
            Clamp();
            break;
        case 0x0007:
            s.minX = r.cx;
            s.maxX = r.dx;
            Clamp();
            break;
        case 0x0008:
            s.minY = r.cx;
            s.maxY = r.dx;
            Clamp();
            break;
        case 0x000C:
            s.mask = r.cx;
            s.handler = pc::FarPtr{r.dx, r.es};
            break;
        case 0x001A:
            s.sensitivity[0] = r.bx;
            s.sensitivity[1] = r.cx;
            s.sensitivity[2] = r.dx;
            break;
        case 0x001B:
            r.bx = s.sensitivity[0];
            r.cx = s.sensitivity[1];
            r.dx = s.sensitivity[2];
            break;
        default:
            break;
    }
}

inline void KeyboardBios(pc::Registers& r) {
    State& s = S();
    if (r.ah() == 0x01) {
        Poll();
        r.zero = s.keys.empty();
        if (!s.keys.empty()) r.ax = s.keys.front();
    } else if (r.ah() == 0x00) {
        while (s.keys.empty()) Poll();
        r.ax = s.keys.front();
        s.keys.pop_front();
    }
}

// Fresh machine, both fakes installed, the given timeline. Interrupt 09h
// points nowhere until the program hooks it.
inline void Install(std::vector<Step> timeline = {}, bool withMouse = true) {
    State& s = S();
    s = State{};
    s.timeline = std::move(timeline);
    pc::SetIntVector(0x16, pc::RegisterFarProc(&KeyboardBios, 0xF100));
    pc::SetIntVector(0x33, withMouse ? pc::RegisterFarProc(&MouseDriver, 0xF100) : pc::FarPtr{});
    pc::SetIntVector(0x09, pc::FarPtr{});
    pc::SetMemB(pc::kBiosDataSeg, pc::kKbdFlagsOfs, 0);
}

// Replaces the timeline and starts it from its first step.
inline void Play(std::vector<Step> timeline) {
    State& s = S();
    s.timeline = std::move(timeline);
    s.applied = 0;
    s.polls = 0;
}

inline int CallsOf(uint16_t function) {
    int n = 0;
    for (const MouseCall& c : S().calls) n += c.ax == function;
    return n;
}

// The colour of one pixel of the 640-pixel virtual screen.
inline uint8_t Pixel(int x, int y) {
    return pc::Vga().PixelAt(static_cast<uint32_t>(y * 80 + x / 8), 7 - x % 8);
}

// Puts a pattern into all four planes of lines y1..y2, so that a copy in the
// wrong plane or at the wrong place shows.
inline void ScribblePlanes(int y1, int y2) {
    for (int y = y1; y <= y2; ++y) {
        for (int b = 0; b < 80; ++b) {
            for (int p = 0; p < 4; ++p) {
                pc::Vga().plane(p)[static_cast<uint16_t>(y * 80 + b)] =
                    static_cast<uint8_t>((y * 7 + b * 13 + p * 61) ^ (p << 5));
            }
        }
    }
}

// A snapshot of the four planes, to prove that something was put back exactly.
inline std::vector<uint8_t> Planes() {
    std::vector<uint8_t> all;
    for (int p = 0; p < 4; ++p) {
        all.insert(all.end(), pc::Vga().plane(p), pc::Vga().plane(p) + 0x10000);
    }
    return all;
}

// Stand-ins for resource blocks 0 to 23, each allocated with its block's
// length: a font whose glyph rows are easy to predict, and images of 16 x 4
// pixels whose first 4 columns are the block's transparent colour and whose
// other 12 are the block's own colour (ImageColour).
inline uint8_t Glyph(uint8_t c, int row) {
    if (c == ' ') return 0;
    return static_cast<uint8_t>(((c + row * 37) & 0xFF) | 0x81);
}
constexpr int kImageWidth = 16, kImageHeight = 4, kImageClear = 4;
inline uint8_t ImageColour(int block) {
    static constexpr uint8_t colours[24] = {0, 1, 2, 9,  10, 11, 12, 5, 5, 5,  5,  5,
                                            5, 5, 5, 13, 5,  14, 5,  1, 9, 10, 11, 12};
    return colours[block];
}
inline uint8_t ImageTransparent(int block) {
    switch (block) {
        case 2:
            return 0;
        case 1:
        case 3:
        case 5:
        case 6:
        case 16:
            return 15;
        case 7:
        case 8:
        case 9:
        case 15:
            return 3;
        default:
            return 7;
    }
}
inline std::vector<std::vector<uint8_t>>& Blocks() {
    static std::vector<std::vector<uint8_t>> b(24);
    return b;
}
inline void LoadResources() {
    for (int k = 0; k < 24; ++k) {
        std::vector<uint8_t>& b = Blocks()[k];
        b.assign(BlockSizes[k], 0);
        if (k == 0) {
            for (int c = 0; c < 256; ++c) {
                for (int r = 0; r < 19; ++r) b[c * 19 + r] = Glyph(static_cast<uint8_t>(c), r);
            }
        } else {
            b[1] = kImageWidth;
            b[3] = kImageHeight;
            std::size_t at = 4;
            for (int row = 0; row < kImageHeight; ++row) {
                uint16_t clear = static_cast<uint16_t>(ImageTransparent(k) << 12 | kImageClear);
                uint16_t solid =
                    static_cast<uint16_t>(ImageColour(k) << 12 | (kImageWidth - kImageClear));
                for (uint16_t w : {clear, solid}) {
                    b[at++] = static_cast<uint8_t>(w >> 8);
                    b[at++] = static_cast<uint8_t>(w);
                }
            }
        }
        ResourceBlocks[k] = b.data();
    }
}
inline void UnloadResources() {
    for (int k = 0; k < 24; ++k) ResourceBlocks[k] = nullptr;
}

// True when text cells from (col, row) of the 19-pixel stand-in font show
// text with the highlight markup: '@' takes no cell and marks the next character.
inline ::testing::AssertionResult TextAt(int col, int row, std::string_view text, uint8_t paper,
                                         uint8_t ink, uint8_t mark) {
    int cell = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++cell) {
        uint8_t colour = ink;
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c == '@') {
            if (++i == text.size()) break;
            c = static_cast<uint8_t>(text[i]);
            colour = mark;
        }
        int x0 = (col - 1 + cell) * 8, y0 = (row - 1) * 19;
        for (int r = 0; r < 19; ++r) {
            for (int b = 0; b < 8; ++b) {
                uint8_t want = (Glyph(c, r) >> (7 - b) & 1) ? colour : paper;
                uint8_t got = Pixel(x0 + b, y0 + r);
                if (got != want) {
                    return ::testing::AssertionFailure()
                           << "cell " << cell << " ('" << char(c) << "') pixel (" << x0 + b << ","
                           << y0 + r << ") is " << int(got) << ", not " << int(want);
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A fresh machine in mode 12h with the fakes, the stand-in resources, the
// screen font on block 0 and every program global these tests touch back at
// its start value. The mouse is present (reset by Mouse.Init) unless the
// test asks otherwise.
class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(true); }
    void TearDown() override {
        while (RegionDepth > 0) RestoreRegion();
        ZoneList.Done();
        UnloadResources();
        ScreenFont.InitGlyphs(nullptr, 16);
    }
    void Fresh(bool withMouse) {
        pc::BootTestMachine();
        pc::Registers r;
        r.ax = 0x0012;
        pc::Intr(0x10, r);
        pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, 0x12);
        Install({}, withMouse);
        ZoneList.Done();
        ZoneList.Init();
        LoadResources();
        ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
        SettingsBlock = {1, 0, 1, 1};
        CurrentMenu = 1;
        TaskScreenActive = 0;
        LowerHalfShown = 0;
        LowerHalfWanted = 0;
        ShiftHeld = 0;
        RightButtonHeld = 0;
        DisplayStartX = DisplayStartY = 0;
        SavedKeyboardVector = pc::FarPtr{};
        ExtendedKey = 0;
        static_cast<PointerMouse&>(Mouse) = PointerMouse{};
        Mouse.Init();
    }
    // The pointer as the program sets it up for the main screen.
    void SetUpPointer() {
        ApplyPointerLimits();
        SelectPointerShape();
    }
};

}  // namespace fakes
