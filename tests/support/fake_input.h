// The user of the in-process tests: a keyboard BIOS (int 16h) and a mouse
// driver (int 33h) installed over the machine's own vectors, which hand the
// program a script of keys, extended keys, mouse moves, button changes,
// clicks and keyboard flags, in the shapes the menu reads them through
// input/keyboard_mouse.h: BIOS key words (scan << 8 | character, character 0
// for an extended key) and the driver's position and buttons.
//
// The script is one list of steps, paced in one of three ways:
// - As asked (the default): a step starts when the program looks at the
//   keyboard and finds nothing for the second time since the last step
//   ended, so input arrives while it waits, as a person's would, and a
//   flush of the keyboard never eats the next step. A key step ends when
//   the program has read the key, a click when the button was seen held for
//   its reads of the button state and then released, any other step at
//   once. A step's probe runs as it starts, with the screen as the program
//   left it after the step before; what the probe reads of the devices
//   moves nothing on. When the script has run out and the program still
//   waits, the test fails and the stand-in types Esc and Enter in turn,
//   which end every screen and box, so a test that goes wrong never hangs.
// - By polls (Install's pollsPerStep): every pollsPerStep looks at the
//   devices (int 16h function 01h, int 33h function 03h) the next step takes
//   effect, whatever the program did with the one before: keys pile up in
//   the buffer and a button stays as the last step left it. A step stands
//   for a moment at which a person's hand moves, which the program sees for
//   several passes of its wait loop. Once the steps have run out, many more
//   looks mean the program waits for input the test never gives: the
//   stand-in throws.
// - Over the machine (InstallOverMachine): the machine's own keyboard BIOS
//   and mouse driver answer, fed by the host input (pc::HostKey,
//   pc::HostMouseAt, pc::HostMouseButton), and the stand-in only tells when
//   the program waits: at the fourth look in a row that found nothing, with
//   no host input left and video memory unchanged, the next step runs. Its
//   steps are probes, which give their input through the host, as a person
//   at the window would. When the steps are used up and the program still
//   waits, the test process ends with a message.
// A button change runs the driver's event handler when its mask asks for
// that change, and a change of the keyboard flags (0040:0017) runs int 09h,
// as the hardware interrupt would. The driver keeps every call the program
// made of it (CallsOf, LastCall) and what it was told (limits, mickey ratio,
// sensitivity, the cursor's show count).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/us_keyboard.h"
#include "platform/devices/cpu.h"
#include "platform/devices/host_input.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"

namespace fake_input {

struct Step {
    uint16_t key = 0;             // a BIOS key word put into the buffer; 0 none
    int x = -1, y = -1;           // mouse position in driver coordinates, -1 unchanged
    int buttons = -1;             // bit 0 left, bit 1 right; -1 unchanged
    int clickReads = 0;           // a click: reads of the button state that see the left one held
    int kbdFlags = -1;            // new value of 0040:0017, followed by int 09h; -1 unchanged
    std::function<void()> probe;  // runs at this moment: a look at the screen while it waits
};

inline Step Key(uint16_t word) {
    Step s;
    s.key = word;
    return s;
}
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
inline Step Idle() {
    return Step{};
}
inline Step Probe(std::function<void()> f) {
    Step s;
    s.probe = std::move(f);
    return s;
}

// BIOS key words of the answers to a box.
namespace word {
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B;
constexpr uint16_t kNo = 0x316E;  // 'n'
}  // namespace word

// The scan codes of the keys (set 1), and the scan bytes the BIOS gives
// for Ctrl with PgDn and PgUp.
using namespace pc::scan;
constexpr uint8_t kCtrlPgDn = 0x76, kCtrlPgUp = 0x84;

// Looks a paced script gets between steps, and after its end before the
// program counts as waiting for input the test never gives.
constexpr int kPollsPerStep = 12;
constexpr int kPollsAfterEnd = 20000;
// Looks at an empty keyboard after an unpaced script ran out that are still
// the program finishing up (a flush of the keyboard, a wait for a release).
constexpr int kEmptyPollsBeforeDrain = 5000;

struct MouseCall {
    uint16_t ax, bx, cx, dx, es;
};

struct State {
    // The devices.
    uint16_t resetAnswer = 0xFFFF;
    int x = 320, y = 240;
    uint16_t buttons = 0;
    uint16_t minX = 0, maxX = 639, minY = 0, maxY = 479;
    uint16_t hMickey = 8, vMickey = 16;
    uint16_t sensitivity[3] = {50, 50, 50};
    int shown = 0;  // shows minus hides, as the driver's counter
    uint16_t mask = 0;
    pc::FarPtr handler;
    std::vector<MouseCall> calls;
    std::deque<uint16_t> keys;
    int delivered = 0;  // keys the program read

    // The script.
    std::vector<Step> timeline;
    int pollsPerStep = 0;  // 0: as asked
    std::size_t applied = 0;
    long polls = 0;
    // As asked: the step under way, and the looks since the last one ended.
    bool started = false;
    bool idleSeen = false;
    int clickReadsLeft = 0;
    int emptyPolls = 0;
    int keyPollsDuringClick = 0;
    int drained = 0;  // keys typed after the script ran out
    bool inProbe = false;
    // Over the machine: its own devices, and the looks that found nothing
    // with video memory at one version.
    bool overMachine = false;
    pc::FarPtr machineKeyboard, machineMouse;
    int settledLooks = 0;
    uint64_t videoVersion = 0;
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

inline void SetButtons(uint16_t now) {
    State& s = S();
    if (now == s.buttons) return;
    uint16_t old = s.buttons;
    s.buttons = now;
    uint16_t condition = 0;
    if (!(old & 1) && (now & 1)) condition |= 0x02;
    if ((old & 1) && !(now & 1)) condition |= 0x04;
    if (!(old & 2) && (now & 2)) condition |= 0x08;
    if ((old & 2) && !(now & 2)) condition |= 0x10;
    if (condition & s.mask) {
        pc::Registers r;
        r.ax = condition;
        r.bx = s.buttons;
        r.cx = static_cast<uint16_t>(s.x);
        r.dx = static_cast<uint16_t>(s.y);
        pc::CallFar(s.handler, r);
    }
}

inline void Apply(const Step& step) {
    State& s = S();
    if (step.x >= 0) s.x = step.x;
    if (step.y >= 0) s.y = step.y;
    Clamp();
    if (step.buttons >= 0) SetButtons(static_cast<uint16_t>(step.buttons));
    if (step.clickReads > 0) SetButtons(s.buttons | 1);
    if (step.kbdFlags >= 0) {
        pc::SetMemB(pc::kBiosDataSeg, pc::kKbdFlagsOfs, static_cast<uint8_t>(step.kbdFlags));
        pc::Registers r;
        pc::Intr(0x09, r);
    }
    if (step.key != 0) s.keys.push_back(step.key);
    if (step.probe) {
        s.inProbe = true;
        step.probe();
        s.inProbe = false;
    }
}

// --- Paced by polls.

inline void PollPaced() {
    State& s = S();
    ++s.polls;
    std::size_t due = static_cast<std::size_t>(s.polls / s.pollsPerStep);
    while (s.applied < s.timeline.size() && s.applied < due) Apply(s.timeline[s.applied++]);
    if (s.applied == s.timeline.size() &&
        s.polls > static_cast<long>(s.timeline.size()) * s.pollsPerStep + kPollsAfterEnd) {
        throw std::runtime_error("the program still waits after the last input step");
    }
}

// --- As asked.

inline bool Done() {
    State& s = S();
    return s.applied >= s.timeline.size();
}
inline const Step& Current() {
    return S().timeline[S().applied];
}
inline bool Clicking() {
    return S().started && Current().clickReads > 0;
}

inline void EndStep() {
    State& s = S();
    ++s.applied;
    s.started = false;
    s.idleSeen = false;
    s.keyPollsDuringClick = 0;
}

// Keys to hand out once the script has run out: Esc, Enter, Esc, ...
inline void Drain() {
    State& s = S();
    if (s.drained == 0) ADD_FAILURE() << "the program wanted more input than the test queued";
    if (++s.drained > 2000) throw std::runtime_error("program does not react to Esc or Enter");
    s.timeline.push_back(Key(s.drained % 2 ? word::kEsc : word::kEnter));
}

// A look at the keyboard that found it empty: the program may be waiting.
inline void WaitingAtTheKeyboard() {
    State& s = S();
    if (s.inProbe || s.started) return;
    if (!s.idleSeen) {
        s.idleSeen = true;
        return;
    }
    if (Done()) {
        if (++s.emptyPolls < kEmptyPollsBeforeDrain) return;
        Drain();
    }
    s.emptyPolls = 0;
    s.started = true;
    // The pointer moves first, then the probe looks; the key and the button
    // come after it, so that what the probe reads of the devices finds neither.
    Step step = Current();
    Step look;
    look.x = step.x, look.y = step.y, look.probe = std::move(step.probe);
    step.x = step.y = -1;
    Apply(look);
    s.clickReadsLeft = step.clickReads;
    Apply(step);
    if (step.key == 0 && step.clickReads == 0) EndStep();
}

// A read of the button state while a click is under way.
inline void ClickRead() {
    State& s = S();
    if (s.inProbe || !Clicking()) return;
    if (s.clickReadsLeft > 0) {
        --s.clickReadsLeft;
        return;
    }
    SetButtons(s.buttons & ~1);
    EndStep();
}

// --- The devices.

inline void LookAtKeyboard() {
    State& s = S();
    if (s.pollsPerStep > 0) {
        PollPaced();
    } else if (s.keys.empty()) {
        WaitingAtTheKeyboard();
        if (Clicking() && ++s.keyPollsDuringClick > 100000) {
            // A click the program never looks at would hold the test for ever.
            ADD_FAILURE() << "the program does not read the mouse";
            SetButtons(s.buttons & ~1);
            EndStep();
        }
    }
}

inline void KeyboardBios(pc::Registers& r) {
    State& s = S();
    switch (r.ah()) {
        case 0x01:
        case 0x11:
            LookAtKeyboard();
            r.zero = s.keys.empty();
            if (!s.keys.empty()) r.ax = s.keys.front();
            break;
        case 0x00:
        case 0x10:
            // A blocking read takes the next key whether or not the program
            // waited first.
            if (s.pollsPerStep == 0) s.idleSeen = true;
            while (s.keys.empty()) {
                if (s.pollsPerStep == 0 && (Clicking() || s.inProbe)) {
                    ADD_FAILURE() << "the program waits for a key while the test "
                                  << (s.inProbe ? "looks at the screen" : "clicks");
                    r.ax = 0;
                    return;
                }
                LookAtKeyboard();
            }
            r.ax = s.keys.front();
            s.keys.pop_front();
            ++s.delivered;
            if (s.pollsPerStep == 0 && s.started && !Clicking()) EndStep();
            break;
        case 0x02:
        case 0x12:
            r.ax = pc::MemB(pc::kBiosDataSeg, pc::kKbdFlagsOfs);
            break;
        default:
            break;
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
        case 0x0001:
            ++s.shown;
            break;
        case 0x0002:
            --s.shown;
            break;
        case 0x0003:
            if (s.pollsPerStep > 0) {
                PollPaced();
            } else {
                ClickRead();
            }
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
        case 0x000F:
            s.hMickey = r.cx;
            s.vMickey = r.dx;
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

// --- Over the machine's own devices.

inline void LookedOverMachine(bool nothingFound) {
    State& s = S();
    if (s.inProbe) return;
    if (!nothingFound || !pc::HostInputIdle()) {
        s.settledLooks = 0;
        return;
    }
    uint64_t v = pc::VideoVersion();
    if (s.settledLooks == 0 || v != s.videoVersion) {
        s.settledLooks = 1;
        s.videoVersion = v;
        return;
    }
    if (++s.settledLooks < 4) return;
    s.settledLooks = 0;
    if (Done()) {
        std::fprintf(stderr, "fake_input: the program waits for input after the last step\n");
        std::fflush(stderr);
        std::_Exit(3);
    }
    Step step = s.timeline[s.applied++];
    s.inProbe = true;
    if (step.probe) step.probe();
    s.inProbe = false;
}

inline void KeyboardOverMachine(pc::Registers& r) {
    bool query = r.ah() == 0x01;
    pc::CallFar(S().machineKeyboard, r);
    if (query) LookedOverMachine(r.zero);
}
inline void MouseOverMachine(pc::Registers& r) {
    bool query = r.ax == 0x0003;
    pc::CallFar(S().machineMouse, r);
    if (query) LookedOverMachine(true);
}

// Input through the host's keyboard and mouse, at once: what a step over
// the machine gives.
namespace host {

inline void Press(uint8_t scanCode, uint8_t character = 0) {
    pc::HostKey(scanCode, true, character);
    pc::HostKey(scanCode, false);
}
// Characters as the host's text input gives them, each on its US key.
inline void Type(std::string_view text) {
    for (char c : text) {
        pc::UsKey key;
        if (!pc::UsKeyForChar(c, key)) key.scan = pc::scan::kSpace;
        Press(key.scan, static_cast<uint8_t>(c));
    }
}
inline void PressWith(uint8_t modifier, uint8_t scanCode) {
    pc::HostKey(modifier, true);
    Press(scanCode);
    pc::HostKey(modifier, false);
}
inline void PressF(int n) {
    Press(static_cast<uint8_t>(pc::scan::kF1 + n - 1));
}
// A left click at a driver position.
inline void Click(int x, int y) {
    pc::HostMouseAt(x, y);
    pc::HostMouseButton(0, true);
    pc::HostMouseButton(0, false);
}

}  // namespace host

// --- Set-up.

struct Options {
    int pollsPerStep = 0;    // 0: each step as the program asks
    bool mouse = true;       // the stand-in driver; false: none at all
    bool keepMouse = false;  // the machine's own driver stays (the keyboard only)
};

// Both stand-ins (or the keyboard only), the given script, no keyboard
// flags; int 09h points nowhere until the program hooks it.
inline void Install(std::vector<Step> timeline, Options options) {
    State& s = S();
    s = State{};
    s.timeline = std::move(timeline);
    s.pollsPerStep = options.pollsPerStep;
    pc::SetIntVector(0x16, pc::RegisterFarProc(&KeyboardBios, 0xF100));
    if (!options.keepMouse) {
        pc::SetIntVector(0x33,
                         options.mouse ? pc::RegisterFarProc(&MouseDriver, 0xF100) : pc::FarPtr{});
        pc::SetIntVector(0x09, pc::FarPtr{});
        pc::SetMemB(pc::kBiosDataSeg, pc::kKbdFlagsOfs, 0);
    }
}
// A script paced by polls, kPollsPerStep apart.
inline void Install(std::vector<Step> timeline = {}, bool withMouse = true) {
    Install(std::move(timeline), Options{kPollsPerStep, withMouse, false});
}

// Replaces the script and starts it from its first step.
inline void Play(std::vector<Step> timeline) {
    State& s = S();
    s.timeline = std::move(timeline);
    s.applied = 0;
    s.polls = 0;
    s.started = false;
    s.idleSeen = false;
}

// Both stand-ins with a script given step by step, each as the program asks.
inline void InstallScript() {
    Install({}, Options{});
}

// Over the machine's own keyboard BIOS and mouse driver (when it has one),
// with an empty script.
inline void InstallOverMachine() {
    State& s = S();
    s = State{};
    s.overMachine = true;
    s.machineKeyboard = pc::GetIntVector(0x16);
    s.machineMouse = pc::GetIntVector(0x33);
    pc::SetIntVector(0x16, pc::RegisterFarProc(&KeyboardOverMachine, 0x2000));
    if (!s.machineMouse.IsNull()) {
        pc::SetIntVector(0x33, pc::RegisterFarProc(&MouseOverMachine, 0x2000));
    }
}
// Gives the machine its own devices back.
inline void Uninstall() {
    State& s = S();
    if (!s.overMachine) return;
    if (!s.machineKeyboard.IsNull()) pc::SetIntVector(0x16, s.machineKeyboard);
    if (!s.machineMouse.IsNull()) pc::SetIntVector(0x33, s.machineMouse);
    s = State{};
}

// The answers to the boxes the program shows, as BIOS key words, each read
// when it asks; the machine's own mouse driver stays.
inline void InstallAnswers(std::initializer_list<uint16_t> words) {
    std::vector<Step> steps;
    for (uint16_t w : words) steps.push_back(Key(w));
    Install(std::move(steps), Options{0, true, true});
}

// --- An unpaced script, step by step.

inline void Then(Step step) {
    S().timeline.push_back(std::move(step));
}
// A step that only looks (and, over the machine, gives input through the host).
inline void Then(std::function<void()> step) {
    Then(Probe(std::move(step)));
}
// Steps not yet started.
inline std::size_t Pending() {
    return S().timeline.size() - S().applied;
}
// A key: scan code and character (0 for an extended key).
inline void Press(uint8_t scan, uint8_t ch = 0, std::function<void()> before = {}) {
    Step st = Key(static_cast<uint16_t>(scan << 8 | ch));
    st.probe = std::move(before);
    Then(std::move(st));
}
inline void Esc(std::function<void()> before = {}) {
    Press(kEsc, 0x1B, std::move(before));
}
inline void Enter(std::function<void()> before = {}) {
    Press(kEnter, 0x0D, std::move(before));
}
// A left click at (x, y), seen held by `reads` reads of the button state.
inline void Click(int x, int y, int reads = 2, std::function<void()> before = {}) {
    Step st = MoveTo(x, y);
    st.clickReads = reads;
    st.probe = std::move(before);
    Then(std::move(st));
}
// Runs `check` when the program next waits for input, without giving it any.
inline void Check(std::function<void()> check) {
    Then(Probe(std::move(check)));
}

// The script is used up and nothing was typed after it.
inline bool Finished() {
    return Done() && !S().started && S().drained == 0;
}
inline int Delivered() {
    return S().delivered;
}
// Keys typed after the script ran out: boxes nobody expected.
inline int Unexpected() {
    return S().drained;
}

inline int CallsOf(uint16_t function) {
    int n = 0;
    for (const MouseCall& c : S().calls) n += c.ax == function;
    return n;
}
// The last call of a function (all zero when there was none).
inline MouseCall LastCall(uint16_t function) {
    for (auto it = S().calls.rbegin(); it != S().calls.rend(); ++it) {
        if (it->ax == function) return *it;
    }
    return MouseCall{};
}

}  // namespace fake_input
