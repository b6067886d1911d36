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
// Area n as seen `back` rows up in the last program's history
// (platform/host/scrollback.h): the area's rows move down by `back` and the
// history's newest rows fill its top, each cut to the area's columns.
// Back 0 is RestoreTextArea(n); back is at most the number of history rows.
void RestoreTextAreaScrolled(uint8_t n, uint32_t back);
// The saved cursor, moved down with the screen by `back` rows; past the last
// row it is put just below the screen, where it is not shown.
void RestoreCursorScrolled(uint32_t back);
void DropTextArea();
void ResetTextAreas();
// The number of saved areas (0 to 25).
uint8_t SavedTextAreaCount();
