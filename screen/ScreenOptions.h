// Display options and colours the main screen copies from the settings.
#pragma once
#include <QColor>
#include <QFont>
#include <array>
#include <cstdint>

#include "dialogs/ScreenFont.h"

namespace screen {

// The sixteen screen colours, in the settings record's order.
enum ColorIndex {
    kBackGround,
    kTextColorNrm,
    kTextColorInc,
    kTextColorAbs,
    kTitleColor,
    kClockColor,
    kLineColor,
    kInfoTitle,
    kInfoText,
    kViewText,
    kTagMark,
    kCrEofMark,
    kKeyGuidFG,
    kKeyGuidBG,
    kWindowText,
    kUnderLine,
    kColorCount
};

// A colour value as stored: red in bits 0-7, green 8-15, blue 16-23.
inline QColor ColorFromRef(uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

struct ScreenOptions {
    std::array<uint32_t, kColorCount> colors{0x000000, 0x00FFFF, 0xFFFFFF, 0xFF00FF, 0x00FFFF, 0x00FFFF,
                                             0x808080, 0xC0C0C0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x808080,
                                             0x00FFFF, 0xFF0000, 0xFFFFFF, 0xC0DCC0};
    int language = 0;  // alternate title style: 1 = English labels
    bool doubleLine = true;
    bool roundRect = false;
    int tagMarkType = 1;  // 0 asterisk, 1 arrow
    bool dispCrCode = false;
    int tabColumn = 4;
    bool customFont = false;
    QFont font;  // used when customFont is set

    QColor Color(int index) const { return ColorFromRef(colors[std::size_t(index)]); }
};

// The stock fixed-pitch screen font.
using screen_font::StockScreenFont;
// The font the screen draws with.
inline QFont ScreenFont(const ScreenOptions &o) { return o.customFont ? o.font : StockScreenFont(); }

// Options from the settings record (the defaults when it is null).

}  // namespace screen
