#include "screens/help.h"

bool HelpScreens(uint8_t) {
    return true;
}
void DrawHelpFrame() {}
void DrawHelpPage(uint8_t& page) {
    page = !page;
}
