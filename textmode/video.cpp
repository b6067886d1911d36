#include "textmode/video.h"

uint16_t VideoSegment = 0xB800;
uint8_t ScreenRows = 25;
uint8_t ScreenColumns = 80;

uint16_t SegmentForMode(uint8_t) {
    return 0xB800;
}
void InitVideoState() {}
uint8_t GetVideoMode() {
    return 3;
}
void SetVideoMode(uint8_t) {}
void DetectVideoSegment() {}
void ReadScreenSize() {}
void SetCursor(uint8_t, uint8_t) {}
uint8_t CursorColumn() {
    return 1;
}
uint8_t CursorRow() {
    return 1;
}
void SaveCursor() {}
void RestoreCursor() {}
void SetBlink(bool) {}
uint16_t CellOffset(uint8_t col, uint8_t row) {
    return static_cast<uint16_t>((col - 1) * 2 + (row - 1) * ScreenColumns * 2);
}
void SaveTextArea(uint8_t, uint8_t, uint8_t, uint8_t) {}
void RestoreTextArea(uint8_t) {}
void DropTextArea() {}
void ResetTextAreas() {}
uint8_t SavedTextAreaCount() {
    return 0;
}
