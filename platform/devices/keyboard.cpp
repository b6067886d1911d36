// The keyboard controller and the keyboard BIOS: interrupt 09h turns the scan
// code in port 60h into the shift flags at 0040:0017 and the key words of the
// type-ahead buffer at 0040:001E; interrupt 16h hands those words out.
#include "platform/base/us_keyboard.h"
#include "platform/devices/devices.h"
#include "platform/devices/input_queue.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"

namespace pc {

namespace {
// BIOS data area, segment 0040h.
constexpr uint16_t kKbdFlags2Ofs = 0x0018;    // keys held: bit 4 Scroll, 5 Num, 6 Caps, 7 Ins
constexpr uint16_t kBufferHeadOfs = 0x001A;   // word: offset of the next word to read
constexpr uint16_t kBufferTailOfs = 0x001C;   // word: offset of the next free slot
constexpr uint16_t kBufferFirstOfs = 0x001E;  // 16 words; one slot always stays free
constexpr uint16_t kBufferLimitOfs = 0x003E;  // first offset past the buffer
constexpr uint16_t kBufferStartPtr = 0x0080;  // word: buffer start, as AT BIOSes keep it
constexpr uint16_t kBufferEndPtr = 0x0082;    // word: buffer end

// 0040:0017.
constexpr uint8_t kRightShiftFlag = 0x01;
constexpr uint8_t kLeftShiftFlag = 0x02;
constexpr uint8_t kCtrlFlag = 0x04;
constexpr uint8_t kAltFlag = 0x08;
constexpr uint8_t kScrollState = 0x10;
constexpr uint8_t kNumState = 0x20;
constexpr uint8_t kCapsState = 0x40;
constexpr uint8_t kInsState = 0x80;

uint8_t g_port60 = 0;
// The character the host gave with the event now in port 60h; the
// controller hands it to the BIOS beside the scan code.
uint8_t g_key_character = 0;

uint8_t* Bda(uint16_t ofs) {
    return LowPtr(kBiosDataSeg, ofs);
}
uint16_t BdaWord(uint16_t ofs) {
    return static_cast<uint16_t>(Bda(ofs)[0] | Bda(ofs)[1] << 8);
}
void SetBdaWord(uint16_t ofs, uint16_t v) {
    Bda(ofs)[0] = static_cast<uint8_t>(v);
    Bda(ofs)[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t NextSlot(uint16_t ofs) {
    ofs = static_cast<uint16_t>(ofs + 2);
    return ofs >= kBufferLimitOfs ? kBufferFirstOfs : ofs;
}

// A head or tail outside the buffer (memory left by something else) would
// make the BIOS write anywhere; such a buffer counts as empty.
bool BufferPointersValid() {
    uint16_t head = BdaWord(kBufferHeadOfs), tail = BdaWord(kBufferTailOfs);
    auto ok = [](uint16_t p) { return p >= kBufferFirstOfs && p < kBufferLimitOfs && p % 2 == 0; };
    return ok(head) && ok(tail);
}

void ResetBuffer() {
    SetBdaWord(kBufferHeadOfs, kBufferFirstOfs);
    SetBdaWord(kBufferTailOfs, kBufferFirstOfs);
    SetBdaWord(kBufferStartPtr, kBufferFirstOfs);
    SetBdaWord(kBufferEndPtr, kBufferLimitOfs);
}

bool BufferEmpty() {
    if (!BufferPointersValid()) ResetBuffer();
    return BdaWord(kBufferHeadOfs) == BdaWord(kBufferTailOfs);
}

// A full buffer drops the key; our BIOS does not beep.
void BufferPut(uint16_t word) {
    if (!BufferPointersValid()) ResetBuffer();
    uint16_t tail = BdaWord(kBufferTailOfs);
    uint16_t next = NextSlot(tail);
    if (next == BdaWord(kBufferHeadOfs)) return;
    SetBdaWord(tail, word);
    SetBdaWord(kBufferTailOfs, next);
}

uint16_t BufferPeek() {
    return BdaWord(BdaWord(kBufferHeadOfs));
}

uint16_t BufferTake() {
    uint16_t head = BdaWord(kBufferHeadOfs);
    uint16_t word = BdaWord(head);
    SetBdaWord(kBufferHeadOfs, NextSlot(head));
    return word;
}

// Keys whose word the BIOS makes up itself, whatever character the host
// gave: {plain, with Shift, with Ctrl, with Alt}; 0 where that combination
// gives no key at all.
struct SpecialKey {
    uint8_t scan;
    uint16_t word[4];
};
constexpr SpecialKey kSpecialKeys[] = {
    {scan::kEsc, {0x011B, 0x011B, 0x011B, 0}},
    {scan::kBackspace, {0x0E08, 0x0E08, 0x0E7F, 0x0E00}},
    {scan::kTab, {0x0F09, 0x0F00, 0x9400, 0}},
    {scan::kEnter, {0x1C0D, 0x1C0D, 0x1C0A, 0}},
    {scan::kSpace, {0x3920, 0x3920, 0x3920, 0x3920}},
    {scan::kHome, {0x4700, 0x4700, 0x7700, 0}},
    {scan::kUp, {0x4800, 0x4800, 0x8D00, 0}},
    {scan::kPgUp, {0x4900, 0x4900, 0x8400, 0}},
    {scan::kLeft, {0x4B00, 0x4B00, 0x7300, 0}},
    {scan::kRight, {0x4D00, 0x4D00, 0x7400, 0}},
    {scan::kEnd, {0x4F00, 0x4F00, 0x7500, 0}},
    {scan::kDown, {0x5000, 0x5000, 0x9100, 0}},
    {scan::kPgDn, {0x5100, 0x5100, 0x7600, 0}},
    {scan::kIns, {0x5200, 0x5200, 0x9200, 0}},
    {scan::kDel, {0x5300, 0x5300, 0x9300, 0}},
};

// Ctrl with a key of the main block that is not a letter: the ASCII control
// codes that the US layout reaches; Ctrl-2 is the NUL key (character 0).
struct CtrlKey {
    uint8_t scan;
    uint16_t word;
};
constexpr CtrlKey kCtrlKeys[] = {
    {0x03, 0x0300}, {0x07, 0x071E}, {0x0C, 0x0C1F}, {0x1A, 0x1A1B}, {0x1B, 0x1B1D}, {0x2B, 0x2B1C},
};

// The key word for a press, or 0 when the combination gives none.
uint16_t KeyWord(uint8_t scan_code, uint8_t character, uint8_t flags) {
    bool alt = flags & kAltFlag;
    bool ctrl = flags & kCtrlFlag;
    bool shift = flags & (kLeftShiftFlag | kRightShiftFlag);
    int column = alt ? 3 : ctrl ? 2 : shift ? 1 : 0;
    uint16_t hi = static_cast<uint16_t>(scan_code << 8);

    if (scan_code >= scan::kF1 && scan_code <= scan::kF10) {
        static constexpr uint8_t kFirst[4] = {0x3B, 0x54, 0x5E, 0x68};
        return static_cast<uint16_t>((kFirst[column] + scan_code - scan::kF1) << 8);
    }
    // The keypad shares its scan codes with the grey cursor keys; with Num
    // Lock on it types digits, which the host gives as the character.
    bool keypad_digit = scan_code >= scan::kHome && scan_code <= scan::kDel &&
                        ((character >= '0' && character <= '9') || character == '.');
    if (keypad_digit && column < 2) return static_cast<uint16_t>(hi | character);
    for (const SpecialKey& k : kSpecialKeys) {
        if (k.scan == scan_code) return k.word[column];
    }
    char letter = UsLetterOfScan(scan_code);
    if (alt) {
        if (letter) return hi;
        // The digit row 1 ... 0, - and = give 78h ... 83h.
        if (scan_code >= 0x02 && scan_code <= 0x0D)
            return static_cast<uint16_t>((scan_code + 0x76) << 8);
        return 0;
    }
    if (ctrl) {
        if (letter) return static_cast<uint16_t>(hi | (letter - 'a' + 1));
        for (const CtrlKey& k : kCtrlKeys) {
            if (k.scan == scan_code) return k.word;
        }
        return 0;
    }
    // The host's text input has already applied Shift and Caps Lock.
    if (character == 0) return 0;
    return static_cast<uint16_t>(hi | character);
}

// Keys that only change the shift state: their bit in 0040:0017.
uint8_t ShiftBit(uint8_t scan_code) {
    switch (scan_code) {
        case scan::kRightShift:
            return kRightShiftFlag;
        case scan::kLeftShift:
            return kLeftShiftFlag;
        case scan::kCtrl:
            return kCtrlFlag;
        case scan::kAlt:
            return kAltFlag;
        default:
            return 0;
    }
}

// Lock keys toggle their state bit once per press; the bit of the same
// value in 0040:0018 marks the key as held so that typematic repeats do not
// toggle again.
uint8_t LockBit(uint8_t scan_code) {
    switch (scan_code) {
        case scan::kCapsLock:
            return kCapsState;
        case scan::kNumLock:
            return kNumState;
        case scan::kScrollLock:
            return kScrollState;
        case scan::kIns:
            return kInsState;
        default:
            return 0;
    }
}

// The BIOS's interrupt 09h handler.
void BiosKeyboardInterrupt(Registers&) {
    uint8_t code = g_port60;
    uint8_t scan_code = code & 0x7F;
    bool pressed = !(code & 0x80);
    uint8_t* flags = Bda(kKbdFlagsOfs);
    uint8_t* held = Bda(kKbdFlags2Ofs);

    if (uint8_t bit = ShiftBit(scan_code)) {
        *flags = pressed ? (*flags | bit) : (*flags & ~bit);
        return;
    }
    if (uint8_t bit = LockBit(scan_code)) {
        if (!pressed) {
            *held &= static_cast<uint8_t>(~bit);
        } else if (!(*held & bit)) {
            *held |= bit;
            *flags ^= bit;
        }
        if (scan_code != scan::kIns) return;
    }
    if (!pressed) return;
    if (uint16_t word = KeyWord(scan_code, g_key_character, *flags)) BufferPut(word);
}

// Interrupt 16h, the standard functions: 00h read (waits), 01h check, 02h shift flags.
void BiosKeyboardService(Registers& r) {
    switch (r.ah()) {
        case 0x00: {
            // The BIOS waits with interrupts enabled; the caller's state comes
            // back with its flags on the return.
            bool was_enabled = InterruptsEnabled();
            EnableInterrupts();
            while (BufferEmpty()) {
                // Inside a poll (a handler reading the keyboard) nothing new
                // can arrive; the caller gets an empty key instead of a hang.
                if (InMachinePoll()) break;
                MachinePoll(false);
            }
            if (!was_enabled) DisableInterrupts();
            r.ax = BufferEmpty() ? 0 : BufferTake();
            break;
        }
        case 0x01: {
            MachinePoll(!BufferEmpty());
            r.zero = BufferEmpty();
            if (!r.zero) r.ax = BufferPeek();
            break;
        }
        case 0x02:
            r.set_al(*Bda(kKbdFlagsOfs));
            break;
        default:
            break;
    }
}
}  // namespace

void InstallKeyboardBios() {
    ClearHostInput();
    g_port60 = 0;
    g_key_character = 0;
    // A new machine starts with no keys held and an empty buffer, whatever
    // the previous program in shared low memory left behind.
    *Bda(kKbdFlagsOfs) = 0;
    *Bda(kKbdFlags2Ofs) = 0;
    ResetBuffer();
    SetIntVector(0x09, RegisterFarProc(&BiosKeyboardInterrupt, 0xF000));
    SetIntVector(0x16, RegisterFarProc(&BiosKeyboardService, 0xF000));
}

uint8_t KeyboardDataPort() {
    return g_port60;
}

void KeyboardDeliver() {
    KeyEvent e;
    if (!PopKeyEvent(e)) return;
    g_port60 = static_cast<uint8_t>(e.scan | (e.pressed ? 0 : 0x80));
    g_key_character = e.pressed ? e.character : 0;
    Registers r;
    Intr(0x09, r);
}

}  // namespace pc
