/*
 * Takes a snapshot of the settings for a viewer window and builds its caption, title and key guide
 * texts. ViewerOptionsFromSettings converts flags and packed colours into Qt types by value, so
 * later changes to the settings do not reach a copy already taken. The text functions depend only
 * on their arguments.
 */
#include "viewer/ViewerOptions.h"

#include <QGuiApplication>

#include "dialogs/ScreenFont.h"
#include "platform/Cp932.h"
#include "settings/AppSettings.h"

namespace {

// Red is in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromRef(uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

}  // namespace

QFont ViewerFont() {
    CustomFont font;
    return AppSettings::Global().GetCustomFont(font) ? screen_font::FontFromDescription(font)
                                                     : screen_font::StockScreenFont();
}

ViewerOptions ViewerOptionsFromSettings() {
    AppSettings &s = AppSettings::Global();
    ViewerOptions o;
    o.tabColumn = s.TabColumn;
    o.dispCrCode = s.DispCrCode != 0;
    o.underLine = s.UnderLine != 0;
    o.actEditKey = s.ActEditKey;
    // Any value but 1 counts as Japanese, as it does in Title and KeyGuide.
    o.language = s.Language == 1 ? 1 : 0;
    o.doubleLine = s.DoubleLine != 0;
    o.font = ViewerFont();
    const ColorScheme c = s.GetColors();
    // The screen shows true colour: every background colour is its own nearest colour.
    o.backGround = FromRef(c.BackGround);
    o.titleColor = FromRef(c.TitleColor);
    o.clockColor = FromRef(c.ClockColor);
    o.lineColor = FromRef(c.LineColor);
    o.viewText = FromRef(c.ViewText);
    o.crEofMark = FromRef(c.CrEofMark);
    o.keyGuidFG = FromRef(c.KeyGuidFG);
    o.keyGuidBG = FromRef(c.KeyGuidBG);
    o.windowText = FromRef(c.WindowText);
    o.underLineColor = FromRef(c.UnderLine);
    return o;
}

namespace viewer_texts {

std::string FileName(const std::string &path) {
    // Searches from the end, and an empty path skips the loop. In CP932 the second byte of a
    // character can equal a backslash, as in 表 (95 5C), so such a byte must not split the name;
    // '/' never occurs as a second byte. A path ending in a separator gives an empty name.
    for (std::size_t i = path.size(); i-- > 0;)
        if ((path[i] == '\\' && !platform::IsTrailPosition(path, i)) || path[i] == '/') return path.substr(i + 1);
    return path;
}

std::string Caption(const std::string &path) { return "Yomite - " + FileName(path); }

std::string Title(int language, const std::string &fileName) {
    const std::string format = platform::Sjis(language == 1 ? " View file  [%s] " : " 圧縮ファイルの表示  [%s] ");
    // The name is spliced in rather than formatted, so percent signs in it stay as they are.
    const std::size_t at = format.find("%s");
    return format.substr(0, at) + fileName + format.substr(at + 2);
}

// The item must be 0 to 5, as the index is not checked. The tables are static, so the reference
// stays valid.
const KeyItem &KeyGuide(int language, int item) {
    // Each label starts at the column where its key ends, and its trailing spaces reach to the
    // next key: PgUp at 27 ends at 31, and its seven-column label ends at 38, where PgDn begins. A
    // changed text needs its columns adjusted.
    static const KeyItem japanese[6] = {
        {"Esc", ":終了  ", 17, 20},  {"PgUp", ":前頁  ", 27, 31}, {"PgDn", ":次頁  ", 38, 42},
        {"Home", ":先頭  ", 49, 53}, {"End", ":最後  ", 60, 63},  {"F1", ":ﾍﾙﾌﾟ ", 70, 72},
    };
    static const KeyItem english[6] = {
        {"Esc", ":End  ", 17, 20},  {"PgUp", ":Prev  ", 26, 30},  {"PgDn", ":Next  ", 37, 41},
        {"Home", ":Top  ", 48, 52}, {"End", ":Bottom  ", 58, 61}, {"F1", ":Help ", 70, 72},
    };
    return (language == 1 ? english : japanese)[item];
}

}  // namespace viewer_texts
