#include "textmode/clock.h"

#include "platform/dos/dos.h"
#include "textmode/video.h"

namespace {

// 1092 ticks of the 18.2 Hz system timer are about one minute.
constexpr uint16_t kTicksPerRefresh = 1092;

// The seven cells as they are copied to the screen: a blank, two hour
// digits, a colon, two minute digits, a blank; character then attribute.
uint8_t ClockCells[14];
uint16_t ClockOffset = 0;
volatile uint16_t TickCount = 0;
pc::FarPtr SavedTimerVector;
// Guards the vector chain: hooking twice would save our own routine as the
// previous one and chain into itself; unhooking without a hook would install
// a null vector.
bool ClockRunning = false;

void PutDigits(int cell, uint8_t value) {
    ClockCells[cell * 2] = static_cast<uint8_t>('0' + (value / 10) % 10);
    ClockCells[(cell + 1) * 2] = static_cast<uint8_t>('0' + value % 10);
}

}  // namespace

void GetVector(uint8_t n, pc::FarPtr& handler) {
    handler = pc::DosGetVector(n);
}

void SetVector(uint8_t n, pc::FarPtr handler) {
    pc::DosSetVector(n, handler);
}

void TicksToTime(uint32_t ticks, uint8_t& hours, uint8_t& minutes) {
    // Hundredths of a second = t x 5 x 65536 / 59659, split into quotient and
    // remainder so that every step stays within 32 bits on the original.
    uint64_t five = static_cast<uint64_t>(ticks) * 5;
    uint64_t q = five / 59659;
    uint64_t r = five % 59659;
    uint64_t hundredths = q * 65536 + r * 65536 / 59659;
    uint64_t seconds = hundredths / 100;
    uint64_t dayMinutes = seconds / 60;
    hours = static_cast<uint8_t>(dayMinutes / 60 % 256);
    minutes = static_cast<uint8_t>(dayMinutes % 60);
}

void StartClock(uint8_t col, uint8_t row, uint8_t attr) {
    ClockOffset = CellOffset(col, row);
    const uint8_t chars[7] = {' ', '0', '0', ':', '0', '0', ' '};
    for (int i = 0; i < 7; ++i) {
        ClockCells[i * 2] = chars[i];
        ClockCells[i * 2 + 1] = attr;
    }
    // Bit 7 of the colon's attribute makes it blink while blinking is enabled.
    ClockCells[3 * 2 + 1] = static_cast<uint8_t>(attr + 0x80);
    // One below the refresh count, so the very first tick writes the clock.
    TickCount = kTicksPerRefresh - 1;
    if (ClockRunning) return;
    GetVector(0x08, SavedTimerVector);
    ClockRunning = true;
    SetVector(0x08, pc::RegisterFarProc(&ClockTick));
}

void StopClock() {
    if (!ClockRunning) return;
    SetVector(0x08, SavedTimerVector);
    ClockRunning = false;
}

void ClockTick(pc::Registers& regs) {
    const pc::Registers saved = regs;
    // The rest of the timer chain runs first, on every tick.
    pc::CallFar(SavedTimerVector, regs);
    regs = saved;

    TickCount = static_cast<uint16_t>(TickCount + 1);
    if (TickCount < kTicksPerRefresh) return;
    TickCount = 0;

    pc::Registers t;
    t.set_ah(0x00);  // int 1Ah function 00h: ticks since midnight in CX:DX
    pc::Intr(0x1A, t);
    uint32_t ticks = static_cast<uint32_t>(t.cx) << 16 | t.dx;
    uint8_t hours = 0, minutes = 0;
    TicksToTime(ticks, hours, minutes);
    PutDigits(1, hours);
    PutDigits(4, minutes);
    pc::CopyToLow(VideoSegment, ClockOffset, ClockCells, sizeof ClockCells);
}
