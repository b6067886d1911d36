// Documentation viewer.
#pragma once

#include <cstdint>

constexpr int kDocumentLineLimit = 649;
// Entry i points at a length byte followed by the line's characters.
extern uint8_t* DocumentLines[kDocumentLineLimit];

bool ShowDocumentation();
void DocumentViewer(uint16_t lineCount);
void DrawDocumentPage(bool& redraw, uint16_t top);
uint8_t ViewerWaitKey();
