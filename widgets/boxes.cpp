#include "widgets/boxes.h"

#include <string>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/panels.h"
#include "graphics/regions.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "platform/devices/cpu.h"
#include "platform/devices/machine.h"
#include "state/globals.h"
#include "widgets/event_wait.h"
#include "widgets/halves.h"
#include "widgets/key_buttons.h"

namespace {

constexpr uint8_t kFrame = 0, kShadow = 8, kFace = 7, kLight = 15;
constexpr uint8_t kBoxFill = 6;
constexpr uint8_t kBoxZones = 200;
constexpr uint8_t kYes = 13, kNo = 80, kCancel = 27;

// The text row of the message: the boxes sit in whichever half is shown,
// 15 rows (285 lines) lower when it is the lower one.
uint8_t MessageRow() {
    return LowerHalfShown ? 26 : 11;
}

// Centred on column 40. A text too long for the screen starts at column 1
// instead of at a column that wraps around below 1.
uint8_t MessageColumn(const ShortString& text) {
    int col = 40 - static_cast<int>(text.Size() / 2);
    return static_cast<uint8_t>(col < 1 ? 1 : col);
}

void DrawMessagePanel(const Rect& box, uint8_t row, const ShortString& text) {
    Rect panel;
    SetRect(static_cast<uint16_t>(box.X1 + 20), static_cast<uint16_t>(box.Y1 + 20),
            static_cast<uint16_t>(box.X2 - 20), static_cast<uint16_t>(box.Y1 + 53), panel);
    DrawSunkenPanel(panel, kFrame, kShadow, kFace, kLight, true);
    ScreenFont.DrawText(MessageColumn(text), row, 7, 4, 0, text);
}

// After the box is gone the shown half follows Shift and the right button
// again, except over the task screen, which has no lower half.
void CloseBox() {
    RestoreRegion();
    SyncMenuHalf(TaskScreenActive == 0, false);
    ZoneList.ClearZones(kBoxZones);
}

uint32_t TicksNow() {
    pc::Registers r;
    r.ax = 0x0000;  // int 1Ah function 00h: CX:DX ticks since midnight
    pc::Intr(0x1A, r);
    return static_cast<uint32_t>(r.cx) << 16 | r.dx;
}

constexpr uint32_t kTicksPerDay = 0x1800B0;

}  // namespace

uint8_t ConfirmBox(uint8_t subjectToVerify, const ShortString& text) {
    ShortString question = text + " ?";
    if (subjectToVerify != 0 && SettingsBlock.Verify == 0) return kYes;

    uint8_t row = MessageRow();
    Rect box;
    SetRect(140, static_cast<uint16_t>(19 * row - 46), 500, static_cast<uint16_t>(19 * row + 140),
            box);
    SaveRegion(box);
    DrawFlatFrame(box, kFrame, kShadow, kBoxFill, kLight, true);
    Rect yes, no;
    SetRect(static_cast<uint16_t>(box.X1 + 4), static_cast<uint16_t>(box.Y1 + 102),
            static_cast<uint16_t>(box.X1 + 47), static_cast<uint16_t>(box.Y1 + 134), yes);
    SetRect(static_cast<uint16_t>(box.X1 + 82), static_cast<uint16_t>(box.Y1 + 102),
            static_cast<uint16_t>(box.X1 + 125), static_cast<uint16_t>(box.Y1 + 134), no);
    // The picture begins 21 pixels inside the yes button; the face to its left
    // is given the button colour so that the button does not show the box fill.
    FillRect(Rect{static_cast<uint16_t>(yes.X1 + 1), static_cast<uint16_t>(yes.Y1 + 1),
                  static_cast<uint16_t>(box.X1 + 25), static_cast<uint16_t>(yes.Y2 - 1)},
             SolidPattern, kFace, kFace);
    DrawImage(static_cast<uint16_t>(box.X1 + 25), static_cast<uint16_t>(box.Y1 + 66), 3,
              ResourceBlocks[15]);
    KeyButton(box.X2 - 180, box.Y2 - 82, kCancel, kBoxZones);
    DrawMessagePanel(box, row, question);

    // Not filled: the yes and no faces are part of the picture drawn above.
    DrawButton(yes, kFrame, kShadow, kFace, kLight, true, false, false);
    for (uint8_t key : {uint8_t{13}, uint8_t{'y'}, uint8_t{'Y'}}) {
        ZoneList.AddZone(yes, 0, key, kBoxZones);
    }
    DrawButton(no, kFrame, kShadow, kFace, kLight, true, false, false);
    for (uint8_t key : {uint8_t{'n'}, uint8_t{'N'}}) ZoneList.AddZone(no, 0, key, kBoxZones);

    uint8_t code = 0;
    WaitEvent(kBoxZones, false, code);
    CloseBox();
    if (code == 'Y' || code == 'y') code = kYes;
    if (code == 'N' || code == 'n') code = kNo;
    return code;
}

void ErrorBox(uint16_t code, const ShortString& text) {
    uint8_t row = MessageRow();
    Rect box;
    SetRect(140, static_cast<uint16_t>(19 * row - 46), 500, static_cast<uint16_t>(19 * row + 110),
            box);
    ShortString message = text.Empty() ? ErrorText(code) : text;
    if (code == 222) message = "Dorvek data damaged";

    SaveRegion(box);
    DrawFlatFrame(box, kFrame, kShadow, kBoxFill, kLight, true);
    DrawMessagePanel(box, row, message);
    DrawImage(static_cast<uint16_t>(box.X1 + 29), static_cast<uint16_t>(box.Y1 + 58), 7,
              ResourceBlocks[19]);
    KeyButton(box.X2 - 160, box.Y1 + 54, kYes, kBoxZones);
    SpeakerTone(1500, 2);

    uint8_t key = 0;
    WaitEvent(kBoxZones, false, key);
    CloseBox();
}

ShortString ErrorText(uint16_t code) {
    struct Message {
        uint16_t code;
        const char* text;
    };
    static constexpr Message kMessages[] = {
        {2, "File not found"},        {3, "Invalid drive or path"},
        {4, "Too many open files"},   {5, "Entrance not allowed"},
        {6, "Inappropriate handle"},  {7, "Memory control blocks destroyed"},
        {8, "Insufficient memory"},   {9, "Invalid memory block address"},
        {10, "Environment invalid"},  {11, "Format incorrect"},
        {12, "Invalid access code"},  {13, "Data invalid"},
        {15, "Diskdrive invalid"},    {16, "Attempt to remove current directory"},
        {17, "Not the same device"},  {18, "File not found"},
        {19, "Disk write-protected"}, {20, "Unknown unit"},
        {21, "Drive not ready"},      {22, "Unknown command"},
        {23, "Data error (CRC)"},     {24, "Bad request structure length"},
        {25, "Seek error"},           {26, "Unknown medium type"},
        {27, "Sector not found"},     {28, "Printer out of paper"},
        {29, "Write fault"},          {30, "Read fault"},
        {31, "General failure"},      {32, "Sharing violation"},
        {33, "Lock violation"},       {34, "Disk change invalid"},
        {35, "FCB unavailable"},      {36, "Remote machine not listening"},
        {37, "File already exists"},  {38, "Cannot make directory"},
        {39, "Net write fault"},      {40, "Drive not ready"},
        {80, "File already exists"},  {82, "Cannot make directory"},
        {83, "Critical error"},       {150, "Disk is write-protected"},
        {152, "Drive is not ready"},  {160, "PRN device not ready"},
        {224, "Printer not ready"},
    };
    if (code == 0) return ShortString();
    for (const Message& m : kMessages) {
        if (m.code == code) return ShortString(m.text);
    }
    return ShortString("DOS error number " + std::to_string(code));
}

void SpeakerTone(uint16_t divisor, uint16_t ticks) {
    uint8_t gate = pc::PortIn(0x61);
    if ((gate & 0x03) == 0) {
        // Bit 0 gates timer channel 2, bit 1 feeds its output to the speaker.
        pc::PortOut(0x61, static_cast<uint8_t>(gate | 0x03));
        // Channel 2, low byte then high byte, mode 3 (square wave), binary.
        pc::PortOut(0x43, 0xB6);
    }
    pc::PortOut(0x42, static_cast<uint8_t>(divisor));
    pc::PortOut(0x42, static_cast<uint8_t>(divisor >> 8));

    // The host clock bounds the wait as well, so a tick count that stands
    // still cannot keep the speaker on and the program in this loop.
    uint32_t start = TicksNow();
    uint64_t giveUp = pc::HostMillis() + 55ull * ticks + 100;
    for (;;) {
        uint32_t now = TicksNow();
        // The count starts again from 0 at midnight.
        uint32_t passed = now >= start ? now - start : now + kTicksPerDay - start;
        if (passed >= ticks || pc::HostMillis() > giveUp) break;
    }
    pc::PortOut(0x61, static_cast<uint8_t>(pc::PortIn(0x61) & ~0x03));
}
