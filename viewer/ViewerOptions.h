// What the viewer window copies from the settings when it opens, and its fixed texts.
#pragma once
#include <QColor>
#include <QFont>
#include <cstdint>
#include <string>

struct ViewerOptions {
    int tabColumn = 4;
    bool dispCrCode = false;
    bool underLine = false;
    int actEditKey = 1;
    int language = 0;  // 0 Japanese, 1 English
    bool doubleLine = true;
    QFont font;
    QColor backGround, titleColor, clockColor, lineColor, viewText, crEofMark, keyGuidFG, keyGuidBG, windowText,
        underLineColor;
};

// The copies taken from the application's settings record.
ViewerOptions ViewerOptionsFromSettings();

// The screen font of the settings: Fonts/DefaultFont when custom fonts are on, else the stock
// fixed-pitch font.
QFont ViewerFont();

namespace viewer_texts {

// Window caption: "Yomite - " and the file name.
std::string Caption(const std::string &path);
// Title row text for the file name (CP932).
std::string Title(int language, const std::string &fileName);
// The file name of a path: the part after the last '\' or '/'.
std::string FileName(const std::string &path);

struct KeyItem {
    const char *key;    // CP932 == ASCII
    const char *label;  // UTF-8
    int keyColumn, labelColumn;
};
const KeyItem &KeyGuide(int language, int item);

}  // namespace viewer_texts
