#include "screens/reset.h"

bool ResetPartOfMenu() {
    return false;
}
void DrawResetDialog() {}
void ClearMenuQuarters(uint8_t) {}
