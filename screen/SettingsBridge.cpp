#include "screen/SettingsBridge.h"

#include "settings/AppSettings.h"
#include "platform/Cp932.h"

namespace screen {

namespace {

QFont FontFromDescription(const CustomFont &d) {
    QFont f(QString::fromStdString(platform::Cp932ToUtf8(d.faceName)));
    // Negative heights give the character height, positive ones the cell height.
    const int height = d.height < 0 ? -d.height : d.height;
    f.setPixelSize(height > 0 ? height : 16);
    if (d.weight > 0) f.setWeight(d.weight >= 700 ? QFont::Bold : QFont::Normal);
    f.setItalic(d.italic != 0);
    f.setUnderline(d.underline != 0);
    f.setStrikeOut(d.strikeOut != 0);
    f.setFixedPitch(true);
    f.setStyleHint(QFont::Monospace);
    f.setKerning(false);
    return f;
}

}  // namespace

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
    if (o.customFont) o.font = FontFromDescription(font);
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
