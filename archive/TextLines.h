// Member text as display lines: the split of the bytes into wrapped lines, the composition of
// one text row or one hex-dump row, the map from cells back to bytes and the search in a
// composed row. Shared by the viewer window and the in-place text view; no Qt.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace textlines {

// Wrap widths and tab widths are clamped to these ranges (a line's byte count is 16-bit).
inline constexpr int kMaxWrapWidth = 4096;
inline constexpr int kMaxTabWidth = 64;
// Cells of a hex-dump row (offset, 16 entries, ASCII column and its bars).
inline constexpr int kHexRowCells = 80;

// One display line: offset of its first byte, its byte count and the blank columns before its
// first byte (non-zero after a tab crossed the edge).
struct DisplayLine {
    uint32_t start;
    uint16_t length;
    uint16_t leading;
};

// Display lines over a block of bytes. Lines are offsets into the block, never copies.
struct LineIndex {
    std::vector<DisplayLine> lines;
    bool hasControlCodes = false;  // a control byte other than tab, CR LF and the end-of-file mark

    int Count() const { return static_cast<int>(lines.size()); }
    const DisplayLine &operator[](int i) const { return lines[static_cast<std::size_t>(i)]; }
    // The line holding the byte at offset (0 when there are no lines).
    int LineOfByte(uint32_t offset) const;
    void Clear();
    void ShrinkToFit() { lines.shrink_to_fit(); }
};

enum class SplitResult { kDone, kStopped, kOutOfMemory };

// Called whenever the line count reaches a multiple of the progress step; false stops the split.
using SplitProgress = std::function<bool(int lineCount)>;

// Splits size bytes into display lines of wrapWidth cells with tab stops every tabWidth cells.
// Lines already in the index are discarded first. Out of memory keeps the lines recorded so far.
SplitResult SplitLines(const uint8_t *data, uint32_t size, int wrapWidth, int tabWidth, LineIndex &index,
                       int progressStep = 0, const SplitProgress &progress = {});

// How a text row is composed: the viewer expands tabs to blanks and shows an end-of-file line as
// "[EOF]"; the main view keeps the tab byte (it expands tabs when drawing) and the end-of-file byte.
enum class RowStyle { kViewer, kMainView };

// One composed row: wrapWidth + 3 cells (at least kHexRowCells for hex rows), blank-filled.
struct TextRow {
    std::string cells;
    int length = 0;       // cells up to the end of the line's text (a CR LF not counted)
    int breakCell = -1;   // 1-based cell of the line-break mark, -1 when none
    int eofCell = -1;     // cell of the end-of-file byte starting the line, -1 when none
    bool hasTab = false;  // the line holds a tab byte (main-view rows)
    bool IsEof() const { return eofCell >= 0; }
};

// For each cell of a composed row: the byte range (offsets within the line) of the character
// drawn there. Cells before the text map to the empty range at 0, cells past it to the last byte.
struct CellMap {
    std::vector<uint16_t> first, end;
};

// Composes display line `line` of the index into row.
void ComposeTextLine(const uint8_t *data, const LineIndex &index, int line, int wrapWidth, int tabWidth, RowStyle style,
                     TextRow &row, CellMap *map = nullptr);

// Number of 16-byte hex-dump rows of size bytes.
inline int HexRowCount(uint32_t size) { return static_cast<int>((uint64_t(size) + 15) / 16); }
// Composes hex-dump row `row` (the 16 bytes at 16 * row) into cells of at least kHexRowCells.
void ComposeHexLine(const uint8_t *data, uint32_t size, int row, int rowCells, TextRow &out);

// 1 + the number of display lines before `line` whose last byte is a line feed.
int SourceLine(const uint8_t *data, const LineIndex &index, int line);

// The longest part of pattern that a viewer text row can only show as the same bytes of its line
// (whole double-byte characters, and single bytes that no tab, caret sign, dot, blank or "[EOF]"
// produces). A row that holds the pattern has a line that holds this part; "" when there is none.
// For hex rows (hex = true) the part also leaves out what the offset and hex columns show (digits,
// "-", "|"), so it can only stand in the ASCII column.
std::string LiteralPart(std::string_view pattern, bool hex = false);
// Whether display line `line` holds the bytes of part (always true for an empty part).
bool LineHolds(const uint8_t *data, const LineIndex &index, int line, std::string_view part);
// Whether the bytes of hex row `row` (with the byte before it) hold the bytes of part.
bool HexRowHolds(const uint8_t *data, uint32_t size, int row, std::string_view part);

// Searches a composed row for pattern. Candidates are the positions 0 .. row.size() - n - 1 that do
// not follow a lead byte that was itself a candidate; of those, only positions > after and
// < before are taken. Returns the first match (down) or the last (up), -1 when none.
int FindInRow(std::string_view row, std::string_view pattern, bool ignoreCase, bool up, int after = -1,
              int before = 0x7FFFFFFF);

}  // namespace textlines
