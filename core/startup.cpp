#include "core/startup.h"

int16_t StartWord = 0;
ShortString HomeDirectory;
uint16_t LastError = 0;
uint8_t CurrentMenu = 1;
uint8_t StartVideoMode = 3;

const char* const StartupMessages[4] = {
    "",
    "No VGA Card detected. Please read documentation.",
    "\n\rDorvek overlay file. Please read documentation.",
    "Overlay file not found. Please read documentation.",
};

NumberConversion ConvertNumber(std::string_view) {
    return {};
}
bool StartupChecks() {
    return false;
}
uint8_t DetectDisplay() {
    return 5;
}
bool ResourceFilePresent() {
    return false;
}
void StartUp() {}
void RunMenu() {
    for (;;) {
    }
}
void DispatchKey(uint8_t) {}
void RedrawMainScreen() {}
void ToggleMenu() {}
void InitUiState() {}
void ProgramStart() {
    for (;;) {
    }
}
