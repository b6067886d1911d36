// Message and error boxes.
#pragma once

#include <cstdint>

#include "platform/base/pstring.h"

// Returns 13 without drawing a box when subjectToVerify is nonzero and Verify is 0.
uint8_t ConfirmBox(uint8_t subjectToVerify, const ShortString& text);
void ErrorBox(uint16_t code, const ShortString& text);
ShortString ErrorText(uint16_t code);
void SpeakerTone(uint16_t divisor, uint16_t ticks);
