// The screen font: the stock face, font descriptions and the font command's choice.
//
// The stock screen font is IPAGothic at 16 pixels: its half-width glyphs fill exactly one
// cell and its full-width glyphs two. It stands for the system's fixed-pitch font, so a
// plain IPAGothic (not bold, not italic) at the stock size chosen in the font chooser means
// "the default font": no custom font is stored (FontCustEnabled 0). IPAGothic is scalable,
// unlike a single-size system font, so at any other size it is kept as a custom font.
#pragma once
#include <QFont>

#include "settings/AppSettings.h"

class QWidget;

namespace screen_font {

inline constexpr const char *kStockFace = "IPAGothic";
inline constexpr int kStockPixelSize = 16;

QFont StockScreenFont();
// A font description and the font it names (heights are character heights in pixels).
QFont FontFromDescription(const CustomFont &description);
CustomFont DescriptionFromFont(const QFont &font);
// True when a chosen font counts as the default font.
bool IsDefaultFontChoice(const QFont &font);

// The font command: the chooser (fixed-pitch fonts only) starts from the working description,
// taken from the stock font when no custom font is in use. On OK the default font clears the
// custom font; any other font becomes the working description and the stored custom font.
// Returns true on OK (the caller then resizes the window to the new cells and repaints).
bool RunFontCommand(QWidget *owner, CustomFont &working, bool &customFont, AppSettings &settings);

}  // namespace screen_font
