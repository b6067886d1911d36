// The keyboard BIOS as the program sees it: host key events through port 60h
// and interrupt 09h into the flags at 0040:0017 and the words of int 16h.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/host_input.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"

namespace {

// Each test boots a fresh machine, queues raw press and release events, and polls until they have
// gone through the interrupt 09h handler. It then compares what int 16h returns with literal
// words. A word holds the key's code in its high byte and the character in its low byte, so key
// 1Eh with 'a' reads 1E61. Flags and buffer live in the machine's low memory, so a key left held
// stays held until the next boot.
constexpr uint8_t kLShift = 0x2A, kRShift = 0x36, kCtrl = 0x1D, kAlt = 0x38, kCaps = 0x3A;

// One host event: scan code, press or release, character.
struct Ev {
    uint8_t scan;
    bool pressed;
    // Zero means the host supplied no text, as for every release built here. Enter still yields
    // 1C0D then, but a plain letter key yields no word at all.
    uint8_t character = 0;
};

// A poll hands over at most one key event, hence the loop. The bound of 1000 makes a queue that
// never empties fail the test instead of hanging it.
void DeliverAll() {
    for (int i = 0; i < 1000 && !pc::HostInputIdle(); ++i) pc::MachinePoll(false);
}

// Function 01h reports an empty buffer through the zero flag, so the word means something only
// when this returns true.
bool KeyCheck(uint16_t& word) {
    pc::Registers r;
    r.ax = 0x0100;
    pc::Intr(0x16, r);
    word = r.ax;
    return !r.zero;
}

// Function 00h waits when there is no key, so call this only after KeyCheck succeeded or with a
// key press already queued.
uint16_t KeyRead() {
    pc::Registers r;
    r.ax = 0x0000;
    pc::Intr(0x16, r);
    return r.ax;
}

// Queues the events, lets the machine deliver them and reads every word.
std::vector<uint16_t> Words(const std::vector<Ev>& events) {
    // All events are queued and delivered before the first read, so a long list really fills the
    // BIOS buffer; the full buffer test depends on that.
    for (const Ev& e : events) pc::HostKey(e.scan, e.pressed, e.character);
    DeliverAll();
    std::vector<uint16_t> words;
    uint16_t w;
    while (KeyCheck(w)) words.push_back(KeyRead());
    return words;
}

std::vector<Ev> Tap(uint8_t scan, uint8_t character = 0) {
    return {{scan, true, character}, {scan, false}};
}
// The modifier is down for the whole inner sequence: Alt around a tap of 12h gives 38h down, 12h
// down, 12h up, 38h up.
std::vector<Ev> With(uint8_t modifier, std::vector<Ev> inner) {
    inner.insert(inner.begin(), Ev{modifier, true});
    inner.push_back(Ev{modifier, false});
    return inner;
}

// The bits checked here are 01h right Shift, 02h left Shift, 04h Ctrl, 08h Alt and 40h Caps Lock.
uint8_t Flags() {
    return pc::MemB(0x40, 0x17);
}

// Comparing text makes a failure print the words in hex. Each word needs four digits, a space and
// the terminator, six of the eight bytes.
std::string Hex(const std::vector<uint16_t>& words) {
    std::string s;
    char buf[8];
    for (uint16_t w : words) {
        std::snprintf(buf, sizeof buf, "%04X ", w);
        s += buf;
    }
    return s;
}

TEST(KeyboardBios, HostKeysGiveTheBiosKeyWords) {
    struct Case {
        const char* what;
        std::vector<Ev> events;
        std::vector<uint16_t> words;
    };
    // An empty word list means that no word may arrive. Some combinations have a code of their own
    // instead of the scan code: F1 is 3Bh, but Shift-F1 gives 54h. Alt leaves the low byte zero
    // even when the host sends a character, and Ctrl turns Y, the 25th letter, into 19h.
    const Case cases[] = {
        {"a", Tap(0x1E, 'a'), {0x1E61}},
        {"Shift-a as the host types it", With(kLShift, Tap(0x1E, 'A')), {0x1E41}},
        {"Shift alone", Tap(kLShift), {}},
        {"F1", Tap(0x3B), {0x3B00}},
        {"F10", Tap(0x44), {0x4400}},
        {"Shift-F1", With(kRShift, Tap(0x3B)), {0x5400}},
        {"Alt-E", With(kAlt, Tap(0x12)), {0x1200}},
        {"Alt-E with a character from the host", With(kAlt, Tap(0x12, 'e')), {0x1200}},
        {"Alt-T", With(kAlt, Tap(0x14)), {0x1400}},
        {"Alt-X", With(kAlt, Tap(0x2D)), {0x2D00}},
        {"Alt-A", With(kAlt, Tap(0x1E)), {0x1E00}},
        {"Alt-H", With(kAlt, Tap(0x23)), {0x2300}},
        {"Alt-I", With(kAlt, Tap(0x17)), {0x1700}},
        {"Alt-P", With(kAlt, Tap(0x19)), {0x1900}},
        {"Alt-C", With(kAlt, Tap(0x2E)), {0x2E00}},
        {"Alt-1", With(kAlt, Tap(0x02)), {0x7800}},
        {"Ctrl-Y", With(kCtrl, Tap(0x15)), {0x1519}},
        {"Ctrl-PgDn", With(kCtrl, Tap(0x51)), {0x7600}},
        {"Ctrl-PgUp", With(kCtrl, Tap(0x49)), {0x8400}},
        {"Ctrl-2", With(kCtrl, Tap(0x03, '2')), {0x0300}},
        {"Home", Tap(0x47), {0x4700}},
        {"Up", Tap(0x48), {0x4800}},
        {"PgUp", Tap(0x49), {0x4900}},
        {"Left", Tap(0x4B), {0x4B00}},
        {"Right", Tap(0x4D), {0x4D00}},
        {"End", Tap(0x4F), {0x4F00}},
        {"Down", Tap(0x50), {0x5000}},
        {"PgDn", Tap(0x51), {0x5100}},
        {"Ins", Tap(0x52), {0x5200}},
        {"Del", Tap(0x53), {0x5300}},
        {"keypad 7 with Num Lock on", Tap(0x47, '7'), {0x4737}},
        {"keypad Del with Num Lock on", Tap(0x53, '.'), {0x532E}},
        {"Ctrl with keypad 7 is Ctrl-Home", With(kCtrl, Tap(0x47, '7')), {0x7700}},
        {"Enter without a character from the host", Tap(0x1C), {0x1C0D}},
        {"Esc", Tap(0x01, 0x1B), {0x011B}},
        {"Tab", Tap(0x0F, 0x09), {0x0F09}},
        {"Shift-Tab", With(kLShift, Tap(0x0F)), {0x0F00}},
        {"Backspace", Tap(0x0E, 0x08), {0x0E08}},
        {"space", Tap(0x39, ' '), {0x3920}},
        {"a letter key without a character", Tap(0x1E), {}},
        {"two keys in order", {{0x1E, true, 'a'}, {0x30, true, 'b'}}, {0x1E61, 0x3062}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::BootTestMachine();
        EXPECT_EQ(Hex(Words(c.events)), Hex(c.words));
        // The mask leaves out the lock bits, which outlast the release of their keys.
        EXPECT_EQ(Flags() & 0x0F, 0) << "every modifier was released";
    }
}

TEST(KeyboardBios, ShiftCtrlAltAndCapsLockFlags) {
    struct Case {
        const char* what;
        std::vector<Ev> events;
        uint8_t flags;
    };
    // Both Shifts give 02h + 01h = 03h, and releasing the left one clears only its own bit. Caps
    // Lock toggles on a press, but not again until it has been released.
    const Case cases[] = {
        {"left Shift held", {{kLShift, true}}, 0x02},
        {"right Shift held", {{kRShift, true}}, 0x01},
        {"both Shifts", {{kLShift, true}, {kRShift, true}}, 0x03},
        {"both, then the left released",
         {{kLShift, true}, {kRShift, true}, {kLShift, false}},
         0x01},
        {"Ctrl held", {{kCtrl, true}}, 0x04},
        {"Alt held", {{kAlt, true}}, 0x08},
        {"Ctrl and Alt released", {{kCtrl, true}, {kAlt, true}, {kCtrl, false}, {kAlt, false}}, 0},
        {"Caps Lock pressed once", Tap(kCaps), 0x40},
        {"Caps Lock pressed twice",
         {{kCaps, true}, {kCaps, false}, {kCaps, true}, {kCaps, false}},
         0x00},
        {"Caps Lock repeating while held toggles once",
         {{kCaps, true}, {kCaps, true}, {kCaps, true}},
         0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::BootTestMachine();
        EXPECT_TRUE(Words(c.events).empty());
        EXPECT_EQ(Flags(), c.flags);
    }
}

TEST(KeyboardBios, CapsLockLeavesTheHostCharacterAlone) {
    // The host's text input already reflects Caps Lock: the BIOS takes its character.
    pc::BootTestMachine();
    std::vector<Ev> events = Tap(kCaps);
    for (const Ev& e : Tap(0x1E, 'A')) events.push_back(e);
    EXPECT_EQ(Hex(Words(events)), Hex({0x1E41}));
    EXPECT_EQ(Flags(), 0x40);
}

// A program's int 09h hook that chains to the BIOS first and then looks at the flags.
pc::FarPtr g_saved_int9;
// The hook is registered as a plain function and cannot capture anything, so it records into
// globals that the test clears first.
std::vector<uint8_t> g_flags_seen;
std::vector<uint8_t> g_port_seen;
// The chained call gets a copy of the registers, so nothing it changes there reaches the caller's
// set.
void ChainingHook(pc::Registers& r) {
    pc::Registers chained = r;
    pc::CallFar(g_saved_int9, chained);
    g_flags_seen.push_back(pc::MemB(0x40, 0x17));
    g_port_seen.push_back(pc::PortIn(0x60));
}

TEST(KeyboardBios, HookedInt09SeesTheFlagsAfterChaining) {
    pc::BootTestMachine();
    // The old vector must be fetched before the hook goes in, or the hook would chain to itself.
    g_saved_int9 = pc::GetIntVector(0x09);
    g_flags_seen.clear();
    g_port_seen.clear();
    pc::SetIntVector(0x09, pc::RegisterFarProc(&ChainingHook));
    std::vector<uint16_t> words =
        Words({{kLShift, true}, {0x1E, true, 'A'}, {0x1E, false}, {kLShift, false}});
    EXPECT_EQ(Hex(words), Hex({0x1E41}));
    EXPECT_EQ(g_flags_seen, (std::vector<uint8_t>{0x02, 0x02, 0x02, 0x00}));
    // A release is the scan code with bit 7 set: 1Eh becomes 9Eh and 2Ah becomes AAh. The port
    // must still hold the code after the BIOS handler has run.
    EXPECT_EQ(g_port_seen, (std::vector<uint8_t>{0x2A, 0x1E, 0x9E, 0xAA}));
    pc::SetIntVector(0x09, g_saved_int9);
}

TEST(KeyboardBios, OneKeyEventReachesTheProgramPerPoll) {
    pc::BootTestMachine();
    pc::HostKey(kLShift, true);
    pc::HostKey(0x1E, true, 'A');
    pc::MachinePoll(false);
    EXPECT_EQ(Flags(), 0x02);
    // Equal head and tail words mean an empty buffer.
    EXPECT_EQ(pc::MemW(0x40, 0x1A), pc::MemW(0x40, 0x1C)) << "the letter waits for the next poll";
    pc::MachinePoll(false);
    uint16_t w = 0;
    EXPECT_TRUE(KeyCheck(w));
    EXPECT_EQ(w, 0x1E41);
}

TEST(KeyboardBios, CheckLeavesTheKeyInTheBufferAndReadTakesIt) {
    pc::BootTestMachine();
    pc::HostKey(0x3B, true);
    uint16_t w = 0;
    EXPECT_TRUE(KeyCheck(w)) << "the check is a poll and delivers the waiting key";
    EXPECT_EQ(w, 0x3B00);
    EXPECT_TRUE(KeyCheck(w));
    EXPECT_EQ(w, 0x3B00);
    EXPECT_EQ(KeyRead(), 0x3B00);
    EXPECT_FALSE(KeyCheck(w));
}

TEST(KeyboardBios, ReadWaitsForTheNextKey) {
    pc::BootTestMachine();
    // Nothing polls before the read, so the read itself has to bring the key in.
    pc::HostKey(0x10, true, 'q');
    EXPECT_EQ(KeyRead(), 0x1071);
}

TEST(KeyboardBios, FullBufferDropsFurtherKeys) {
    pc::BootTestMachine();
    std::vector<Ev> events;
    for (int i = 0; i < 20; ++i) events.push_back({0x1E, true, static_cast<uint8_t>('a' + i)});
    std::vector<uint16_t> words = Words(events);
    // Sixteen slots, one of which always stays free.
    ASSERT_EQ(words.size(), 15u);
    // The distinct characters show which keys survive: 'a' to 'o' stay in order and the last five
    // are lost.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(words[i], 0x1E00 | ('a' + i));
}

TEST(KeyboardBios, NoKeyArrivesWhileInterruptsAreDisabled) {
    pc::BootTestMachine();
    pc::HostKey(0x1E, true, 'a');
    pc::DisableInterrupts();
    pc::MachinePoll(false);
    // The poll must leave the event queued, not lose it, so that it arrives once interrupts are on
    // again.
    EXPECT_FALSE(pc::HostInputIdle());
    pc::EnableInterrupts();
    uint16_t w = 0;
    EXPECT_TRUE(KeyCheck(w));
    EXPECT_EQ(w, 0x1E61);
}

TEST(KeyboardBios, ShiftFlagsFunctionAndBrokenBufferPointers) {
    pc::BootTestMachine();
    // Only the press is sent, so Ctrl stays down for the rest of the test.
    Words({{kCtrl, true}});
    pc::Registers r;
    r.ax = 0x0200;
    pc::Intr(0x16, r);
    EXPECT_EQ(r.al(), 0x04);
    // Head and tail words outside the buffer must not send the BIOS writing elsewhere.
    pc::SetMemW(0x40, 0x1A, 0x1234);
    pc::SetMemW(0x40, 0x1C, 0x0101);
    EXPECT_EQ(Hex(Words(Tap(0x1E, 'a'))), Hex({0x1E01}));  // Ctrl is still held: Ctrl-A
    EXPECT_EQ(pc::MemW(0x40, 0x1A), pc::MemW(0x40, 0x1C));
}

}  // namespace
