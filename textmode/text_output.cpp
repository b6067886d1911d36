#include "textmode/text_output.h"

void WriteText(uint8_t, uint8_t, uint8_t, const ShortString&) {}
void WriteMarkedText(uint8_t, uint8_t, uint8_t, uint8_t, const ShortString&) {}
void ScrollText(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void SetTextAttr(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void FillTextWindow(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
