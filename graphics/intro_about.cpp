/*
 * Neither screen draws anything, and the task returns false at once.
 */
#include "graphics/intro_about.h"

void ShowIntro() {}
bool AboutTask() {
    return false;
}
void ShowAbout() {}
