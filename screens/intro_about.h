// Intro and About screens.
#pragma once

void ShowIntro();
bool AboutTask();
void ShowAbout();

// The wait that ends the intro, the About page and the blanked display:
// until a key is in the BIOS buffer or the left button is down, then until
// the left button is up again. The key stays in the buffer for the caller to
// discard; mouse moves and the right button do not end the wait.
void WaitForKeyOrLeftClick();
