// Fixed texts and columns of the list screen, in both title styles.
#pragma once
#include <array>
#include <string>

namespace screen {

struct ScreenTexts {
    std::string title, pathLabel;
    std::array<std::string, 8> labels;    // archive, archiver, count, file, tagged, file, size, byte
    std::array<std::string, 7> keyNames;  // F1 F3 F6 F7 F8 F9 F10
    std::array<std::string, 7> keyLabels;
    std::array<int, 7> keyColumns;
    std::array<int, 7> labelColumns;
};

// Texts as CP932 for the title style (0 Japanese, 1 English).
const ScreenTexts &Texts(int language);

// Menu text of recent file i: "&1 name" (UTF-8, '&' in the name doubled).
std::string RecentFileItemText(int index, const std::string &cp932Name);

// Columns of the panel fields.
inline constexpr int kTitleColumn = 3;
inline constexpr int kArchiverLabelColumn = 51;
inline constexpr std::array<int, 6> kRow2LabelColumns{3, 20, 27, 44, 51, 73};
inline constexpr int kNameValueColumn = 14;
inline constexpr int kArchiverColonColumn = 61;
inline constexpr int kArchiverValueColumn = 63;
inline constexpr int kCountValueColumn = 14;
inline constexpr int kTagValueColumn = 38;
inline constexpr int kSizeValueColumn = 61;
inline constexpr int kClockListColumn = 55;
inline constexpr int kClockTextColumn = 38;
inline constexpr int kScreenColumns = 80;
inline constexpr int kRightColumnOffset = 39;
// Row of the first list line in list mode: title, two panel rows and the panel's lower line above.
inline constexpr int kFirstListRow = 4;

}  // namespace screen
