// State and fixed texts of the main screen's in-place text mode.
#pragma once
#include <QRect>
#include <array>
#include <string>
#include <string_view>

namespace screen {

struct TextModeState {
    int savedCursor = 0, savedTop = 0;  // the list's, restored on leaving
    int underlineRow = 0;               // screen row of the current line (0 = first text row)
    bool underlineOn = false;           // the current-line marker is shown
    bool painted = false;               // a text paint has drawn at least one line
    bool resplitPending = false;        // the margin changed while a text was loading
    bool cancelRequested = false;       // the load under way is to be cancelled
    bool dragMarker = false;            // the marker's state before a thumb drag hid it
    int lastMatchLine = -1, lastMatchColumn = -1;
    QRect matchRect;            // shown inverted by the next paint
    bool searchForward = true;  // find-dialog presets
    bool searchIgnoreCase = false;
    std::string toolFile;  // the member's copy written for the editor
};

// The key guide of text mode in one title style.
struct TextKeyGuide {
    std::string title;  // printf format with the member's short title
    std::array<std::string, 6> keyNames;
    std::array<std::string, 6> keyLabels;
    std::array<int, 6> keyColumns;
    std::array<int, 6> labelColumns;
};

// CP932 texts for the title style (0 Japanese, 1 English).
const TextKeyGuide &TextGuide(int language);

// Columns of the title and the status field in text mode.
inline constexpr int kTextTitleColumn = 2;
inline constexpr int kTextStatusColumn = 63;
inline constexpr int kTextStatusEndColumn = 78;

// Cells of a composed row with its tab bytes expanded to blanks at stops every tabColumn cells.
std::string ExpandTabs(std::string_view cells, int tabColumn);

}  // namespace screen
