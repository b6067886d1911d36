#include "screens/task_screen.h"

uint8_t TaskScreenActive = 0;
const char* const TaskNames[10] = {
    "Help on Tasks", "Save Menu Entries",  "Load Menu Entries",  "Goto OS Shell", "View OS Screen",
    "Blank Screen",  "Reset Part of Menu", "Read Documentation", "About Dorvek",  "Park Harddisks",
};

void TaskScreen() {}
void DrawTaskScreen() {}
void DrawSettingToggle(uint8_t) {}
