#include "screen/SettingsBridge.h"

#include "platform/Cp932.h"
#include "settings/AppSettings.h"

namespace screen {

ScreenOptions OptionsFrom(AppSettings &s) {
    ScreenOptions o;
    const ColorScheme colors = s.GetColors();
    for (int i = 0; i < kColorCount; ++i) o.colors[std::size_t(i)] = colors[i];
    o.language = s.Language;
    o.doubleLine = s.DoubleLine != 0;
    o.roundRect = s.RoundRect != 0;
    o.tagMarkType = s.TagMarkType;
    o.dispCrCode = s.DispCrCode != 0;
    o.tabColumn = s.TabColumn;
    CustomFont font;
    o.customFont = s.GetCustomFont(font);
    if (o.customFont) o.font = screen_font::FontFromDescription(font);
    return o;
}

ScreenOptions ScreenOptionsFromSettings() { return OptionsFrom(AppSettings::Global()); }

Placement StoredPlacement() {
    const AppSettings &s = AppSettings::Global();
    return Placement{s.LocX, s.LocY, s.Width, s.Height};
}

void RecordPosition(int x, int y) {
    AppSettings &s = AppSettings::Global();
    s.LocX = x;
    s.LocY = y;
}

void RecordSize(int width, int height) {
    AppSettings &s = AppSettings::Global();
    s.Width = width;
    s.Height = height;
}

bool HoldsPrePictureRect() { return !AppSettings::Global().m_prePictureRect.IsEmpty(); }

}  // namespace screen
