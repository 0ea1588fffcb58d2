// Connects the picture code to its windows: the picture progress window, the image chooser of
// bitmap arrays, the display depth and the main window's focus. Call once at start-up.
#pragma once

void InstallImageHooks();
