// What the main window and the main view take from the settings record.
#pragma once
#include "screen/ScreenOptions.h"

class AppSettings;

namespace screen {

struct Placement {
    int locX = -1, locY = -1, width = 0, height = 0;
};

// Display options of a settings record, and of the application's record.
ScreenOptions OptionsFrom(AppSettings &settings);
ScreenOptions ScreenOptionsFromSettings();
// Stored window position and size ("Form Position").
Placement StoredPlacement();
void RecordPosition(int x, int y);
void RecordSize(int width, int height);
// The picture pane holds the window's pre-picture rectangle (sizes are not recorded then).
bool HoldsPrePictureRect();

}  // namespace screen
