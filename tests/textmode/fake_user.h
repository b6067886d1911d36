// A scripted user behind the keyboard BIOS (int 16h) and the mouse driver
// (int 33h), for in-process tests of screens that wait for input.
//
// The test queues keys and clicks; the stand-ins hand them out one at a time
// as the program asks, so each step can be checked at the exact moment the
// program takes it (the `before` callback runs then, with the screen as the
// program left it after the previous step). The mouse stand-in also records
// what the program asked of the driver (position, limits, mickey ratio,
// show/hide). When the queue runs dry the stand-ins report a failure and type
// Esc and Enter in turn, which end every screen and box, so a test that goes
// wrong fails instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>

#include "platform/devices/cpu.h"

namespace fakeuser {

struct Step {
    bool mouse = false;
    bool move = true;          // a click moves the mouse to (x, y) first
    uint8_t scan = 0, ch = 0;  // a key: the BIOS word is scan << 8 | ch
    uint16_t x = 0, y = 0;     // a click: the position, then the left button
    int downReads = 2;         // reads of the button state (0003h) that see it down
    std::function<void()> before;
};

struct MouseLog {
    uint16_t minX = 0, maxX = 639, minY = 0, maxY = 199;
    uint16_t hMickey = 8, vMickey = 16;
    int shown = 0;  // show minus hide, as the driver's counter
    int showCalls = 0, hideCalls = 0;
    int setPositionCalls = 0;
    uint16_t lastSetX = 0, lastSetY = 0;
};

struct State {
    std::deque<Step> steps;
    bool started = false;  // the front step is under way (its `before` has run)
    // A step starts only once the program has looked at the keyboard and found
    // nothing since the last step ended: input arrives while the program waits, as a
    // person's would, so a flush of the keyboard never eats the next step.
    bool idleSeen = false;
    int downReadsLeft = 0;
    uint16_t x = 320, y = 100;
    MouseLog mouse;
    int drained = 0;  // keys typed after the queue ran dry
    int keyPollsDuringClick = 0;
    int emptyPolls = 0;
    bool inCallback = false;
    bool present = true;
};

inline State& S() {
    static State s;
    return s;
}

// Keys to hand out when the queue is empty: Esc, Enter, Esc, ...
inline void Drain() {
    State& s = S();
    if (s.drained == 0) ADD_FAILURE() << "the program wanted more input than the test queued";
    if (++s.drained > 2000) throw std::runtime_error("program does not react to Esc or Enter");
    Step st;
    if (s.drained % 2) {
        st.scan = 0x01, st.ch = 0x1B;
    } else {
        st.scan = 0x1C, st.ch = 0x0D;
    }
    s.steps.push_back(st);
}

// Called at every poll; true when a step is under way. Only looks at the
// keyboard count as waiting, and a step starts only at one: a read of the
// mouse position alone is the program at work (drawing its pointer, say).
inline bool Poll(bool keyboard) {
    State& s = S();
    if (s.inCallback) return false;
    if (s.started) return true;
    if (!keyboard) return false;
    if (!s.idleSeen) {
        s.idleSeen = true;
        return false;
    }
    if (s.steps.empty()) {
        // A few polls after the last step are the program finishing up (a
        // flush of the keyboard, a wait for a release); many mean it waits.
        if (++s.emptyPolls < 5000) return false;
        Drain();
    }
    s.emptyPolls = 0;
    s.started = true;
    Step& f = s.steps.front();
    if (f.mouse) {
        if (f.move) s.x = f.x, s.y = f.y;
        s.downReadsLeft = f.downReads;
    }
    if (f.before) {
        // A look at the screen may itself read the mouse (erasing and drawing
        // the pointer): those reads see nothing and move no step on.
        s.inCallback = true;
        f.before();
        s.inCallback = false;
    }
    return true;
}

inline void EndStep() {
    State& s = S();
    s.steps.pop_front();
    s.started = false;
    s.idleSeen = false;
    s.keyPollsDuringClick = 0;
}

inline void Keyboard(pc::Registers& r) {
    State& s = S();
    uint8_t fn = r.ah();
    if (fn != 0x00 && fn != 0x01) {
        r.ax = 0;  // shift flags and the like: nothing held
        return;
    }
    if (fn == 0x00) {
        // A blocking read takes the next key whether or not the program waited.
        s.idleSeen = true;
    }
    bool active = Poll(true);
    if (!active || s.steps.front().mouse) {
        r.zero = true;
        // A click the program never looks at would hold the test for ever.
        if (active && ++s.keyPollsDuringClick > 100000) {
            ADD_FAILURE() << "the program does not read the mouse";
            s.keyPollsDuringClick = 0;
            EndStep();
        }
        if (fn == 0x00) ADD_FAILURE() << "the program waits for a key while the test clicks";
        return;
    }
    const Step& f = s.steps.front();
    r.ax = static_cast<uint16_t>(f.scan << 8 | f.ch);
    r.zero = false;
    if (fn == 0x00) EndStep();
}

inline uint16_t Clamp(uint16_t v, uint16_t lo, uint16_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

inline void MouseDriver(pc::Registers& r) {
    State& s = S();
    MouseLog& m = s.mouse;
    switch (r.ax) {
        case 0x0000:
            r.ax = s.present ? 0xFFFF : 0;
            r.bx = 2;
            break;
        case 0x0001:
            ++m.shown, ++m.showCalls;
            break;
        case 0x0002:
            --m.shown, ++m.hideCalls;
            break;
        case 0x0003: {
            bool down = false;
            if (Poll(false) && s.steps.front().mouse) {
                down = s.downReadsLeft > 0;
                if (down) {
                    --s.downReadsLeft;
                } else {
                    EndStep();
                }
            }
            r.bx = down ? 1 : 0;
            r.cx = s.x;
            r.dx = s.y;
            break;
        }
        case 0x0004:
            ++m.setPositionCalls;
            m.lastSetX = r.cx, m.lastSetY = r.dx;
            s.x = Clamp(r.cx, m.minX, m.maxX);
            s.y = Clamp(r.dx, m.minY, m.maxY);
            break;
        case 0x0007:
            m.minX = r.cx, m.maxX = r.dx;
            break;
        case 0x0008:
            m.minY = r.cx, m.maxY = r.dx;
            break;
        case 0x000F:
            m.hMickey = r.cx, m.vMickey = r.dx;
            break;
        case 0x001B:
            r.bx = 50, r.cx = 50, r.dx = 50;
            break;
        default:
            break;
    }
}

// Installs both stand-ins on a freshly booted test machine.
inline void Install() {
    State& s = S();
    s = State();
    pc::SetIntVector(0x16, pc::RegisterFarProc(&Keyboard, 0xF100));
    pc::SetIntVector(0x33, pc::RegisterFarProc(&MouseDriver, 0xF100));
}

inline void Key(uint8_t scan, uint8_t ch = 0, std::function<void()> before = {}) {
    Step st;
    st.scan = scan, st.ch = ch, st.before = std::move(before);
    S().steps.push_back(std::move(st));
}

// A left click at (x, y); downReads is how many reads of the button state
// see it held.
inline void Click(uint16_t x, uint16_t y, int downReads = 2, std::function<void()> before = {}) {
    Step st;
    st.mouse = true, st.x = x, st.y = y, st.downReads = downReads, st.before = std::move(before);
    S().steps.push_back(std::move(st));
}

// Runs `check` when the program next waits for input, without giving it any.
inline void Check(std::function<void()> check) {
    Step st;
    st.mouse = true, st.move = false, st.downReads = 0, st.before = std::move(check);
    S().steps.push_back(std::move(st));
}

inline bool Finished() {
    return S().steps.empty() && S().drained == 0;
}

// Scan codes used by the tests.
constexpr uint8_t kEsc = 0x01, kEnter = 0x1C, kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kEnd = 0x4F,
                  kDown = 0x50, kPgDn = 0x51, kCtrlPgDn = 0x76, kCtrlPgUp = 0x84;
inline void Esc(std::function<void()> before = {}) {
    Key(kEsc, 0x1B, std::move(before));
}
inline void Enter(std::function<void()> before = {}) {
    Key(kEnter, 0x0D, std::move(before));
}

}  // namespace fakeuser
