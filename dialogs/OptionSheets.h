// The two option sheets: "アーカイバーの設定" on the archive options and "動作環境の設定" on
// the other options. Each copies the settings into its pages and, on OK only, back.
#pragma once
#include <cstdint>

#include "settings/AppSettings.h"

class QWidget;

// The display options the main view holds working copies of.
struct ViewDisplayOptions {
    int32_t TabColumn = 4;
    int32_t MarginMode = 0;
    int32_t RightMargin = 80;
    int32_t DispCrCode = 0;
    int32_t Language = 0;  // the alternate title style
    int32_t DoubleLine = 1;
    int32_t RoundRect = 0;
    int32_t TagMarkType = 1;
};

// The view's working copies as the settings hold them.
ViewDisplayOptions DisplayOptionsOf(const AppSettings &settings);

// Opens on "一般" every time. OK replaces the archive options (Version becomes 100).
bool RunArchiverSheet(QWidget *owner, AppSettings &settings);

// Opens on the page last active in this run. The display options start from the view's
// copies, the tools from GetToolPath, the rest from the settings. OK stores every page value
// into the settings and the view's copies (RightMargin only with a fixed wrap width); the
// caller then commits the display options. Either way the active page is remembered.
bool RunEnvironmentSheet(QWidget *owner, AppSettings &settings, ViewDisplayOptions &view);
// The page the environment sheet opens on next.
int EnvironmentSheetPage();
