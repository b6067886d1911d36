// Video modes and the saved text screen.
#pragma once

#include <cstdint>

extern uint16_t VideoSegment;
extern uint8_t ScreenRows;
extern uint8_t ScreenColumns;

uint16_t SegmentForMode(uint8_t mode);

void InitVideoState();
uint8_t GetVideoMode();
void SetVideoMode(uint8_t mode);
void DetectVideoSegment();
void ReadScreenSize();
void SetCursor(uint8_t col, uint8_t row);
uint8_t CursorColumn();
uint8_t CursorRow();
void SaveCursor();
void RestoreCursor();
void SetBlink(bool on);
uint16_t CellOffset(uint8_t col, uint8_t row);
void SaveTextArea(uint8_t col, uint8_t row, uint8_t width, uint8_t height);
void RestoreTextArea(uint8_t n);
void DropTextArea();
void ResetTextAreas();
// The number of saved areas (0 to 25).
uint8_t SavedTextAreaCount();
