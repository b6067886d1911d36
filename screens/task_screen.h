// Task screen.
#pragma once

#include <cstdint>

extern const char* const TaskNames[10];

void TaskScreen();
void DrawTaskScreen();
// index is 0 for Intro, 1 for ArrowMouse, 2 for Verify.
void DrawSettingToggle(uint8_t index);
