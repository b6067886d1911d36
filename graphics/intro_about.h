// Intro and About screens.
#pragma once

void ShowIntro();
bool AboutTask();
void ShowAbout();
