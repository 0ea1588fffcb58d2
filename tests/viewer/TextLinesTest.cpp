/*
 * Checks how CP932 bytes become the cells of a display row, without opening a window. SplitLines
 * cuts the bytes into a LineIndex of offsets, and ComposeTextLine draws one entry of it, so both
 * must be given the same bytes, width and tab width; hex rows need no index and are found by row
 * number. Tables of small cases pin the rules. Seeded random texts then compare the split with a
 * plain byte-by-byte one and check that the quick search filter never rejects a row that shows the
 * text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/TextLines.h"
#include "platform/Cp932.h"

using namespace textlines;

namespace {

// Only a view of the string's bytes: it must not be used after the string is changed or gone.
const uint8_t *Bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// Composed rows are padded with blanks to a fixed width. Blanks at the end of the data itself go
// too, so such rows cannot be told apart by these comparisons.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Every display line composed, trailing blanks cut.
std::vector<std::string> Rows(const std::string &data, int W, int T, RowStyle style = RowStyle::kViewer) {
    // The check below is an EXPECT because a fatal assertion cannot be used in a function that
    // returns a value. One TextRow serves all lines, so each result is copied before the next call
    // overwrites it.
    LineIndex index;
    EXPECT_EQ(SplitLines(Bytes(data), uint32_t(data.size()), W, T, index), SplitResult::kDone);
    std::vector<std::string> rows;
    TextRow row;
    for (int i = 0; i < index.Count(); ++i) {
        ComposeTextLine(Bytes(data), index, i, W, T, style, row);
        rows.push_back(Trimmed(row.cells));
    }
    return rows;
}

std::string S(const char *utf8) { return platform::Sjis(utf8); }

}  // namespace

TEST(TextLines, WrapRules) {
    struct Case {
        const char *name;
        std::string data;
        int W, T;
        std::vector<std::string> rows;
    };
    const std::string a = S("あ");  // 82 A0
    // Seven letters at width 8 leave a cell for the CR, so the pair stays. Eight fill the row,
    // which breaks before the CR LF is read and gives an empty row. A tab from column 9 reaches
    // 12, two past width 10, hence two blanks before XY. At width 1 nothing wider can fit, so a
    // character or caret sign stands on a row of its own.
    const std::vector<Case> cases = {
        {"CR in the last column stays on its line", "abcdefg\r\nxy\r\n", 8, 4, {"abcdefg", "xy"}},
        {"a full line puts its CR LF on the next", "abcdefgh\r\nx", 8, 4, {"abcdefgh", "", "x"}},
        {"a lead byte at the edge moves whole", "abcdefg" + a + "z", 8, 4, {"abcdefg", a + "z"}},
        {"a caret sign past the edge moves whole", std::string("abcdefg\x01z", 9), 8, 4, {"abcdefg", "^Az"}},
        {"a caret sign ending at the edge stays", std::string("abcdef\x01z", 8), 8, 4, {"abcdef^A", "z"}},
        {"a tab across the edge leaves its remainder", "abcdefghi\tXY", 10, 4, {"abcdefghi", "  XY"}},
        {"a tab inside the line", "a\tb\tc", 20, 4, {"a   b   c"}},
        {"LF-only ends show a caret J", "ab\ncd\n", 8, 4, {"ab^J", "cd^J"}},
        {"a lone CR is a caret sign and a line end", "ab\rcd", 8, 4, {"ab^M", "cd"}},
        {"the end-of-file mark after the last line", "ab\r\n\x1A", 8, 4, {"ab", "[EOF]"}},
        {"bytes after an end-of-file mark stay visible",
         "\x1A"
         "abc",
         8,
         4,
         {"[EOF]", "abc"}},
        {"an end-of-file mark inside a line is a caret sign",
         "ab\x1A"
         "c",
         8,
         4,
         {"ab^Zc"}},
        {"a lone lead byte is blank, the next byte judged alone",
         std::string("\x82"
                     "1 x",
                     4),
         8,
         4,
         {" 1 x"}},
        {"a lead byte before a control byte", std::string("\x82\n", 2), 8, 4, {" ^J"}},
        {"undisplayable bytes are dots, katakana stays",
         std::string("\x7F\x80\xA0\xFD\xB1", 5),
         8,
         4,
         {std::string("....\xB1")}},
        {"double-byte text wraps between characters", a + a + a + a + a, 8, 4, {a + a + a + a, a}},
        {"a width of one cell still advances", a + std::string("\x01\t", 2) + "x", 1, 8, {a, "^A", "", "x"}},
    };
    for (const Case &c : cases) EXPECT_EQ(Rows(c.data, c.W, c.T), c.rows) << c.name;
}

namespace {

// The split byte by byte, without the fast paths of SplitLines.
LineIndex ReferenceSplit(const std::string &text, int W, int T) {
    LineIndex ix;
    const auto *d = Bytes(text);
    const uint32_t size = uint32_t(text.size());
    // p is the next byte to read and start the first byte of the open line; the line's bytes are
    // those from start up to p.
    uint32_t p = 0, start = 0;
    // col counts the cells used, including the leading blanks a tab on the line before has left
    // over.
    int col = 0, leading = 0;
    // pending means the last byte read was a lead byte whose second byte is still to come. The two
    // last flags tell the break what it may have to split or give back.
    bool lineEnd = false, pending = false, lastTab = false, lastControl = false;
    auto lead = [](uint8_t b) { return platform::IsLeadByte(b); };
    auto trail = [](uint8_t b) { return platform::IsTrailByte(b); };
    while (p < size) {
        // A break is decided before the next byte is looked at. A line that is exactly full
        // therefore ends here even if a CR LF follows, and the pair goes to the next line.
        if (lineEnd || col >= W) {
            int next = 0;
            // The edge fell inside a two-byte character. The lead byte goes back to the next line,
            // unless it is all this line has; then the second byte is taken as well, or a width of
            // 1 would never advance.
            if (pending) {
                if (p - 1 > start)
                    --p;
                else
                    ++p;
                pending = false;
            } else if (lastTab) {
                // The part of the tab past the edge becomes leading blanks: column 12 at width 10
                // gives 2. The limit of W - 1 keeps the new line from being full before it has any
                // byte, as with W = 1 and T = 8, where 7 becomes 0.
                next = col >= W ? std::min(col - W, W - 1) : 0;
            } else if (lastControl && col > W && p - 1 > start) {
                --p;
            }
            ix.lines.push_back({start, uint16_t(p - start), uint16_t(leading)});
            start = p;
            col = leading = next;
            lineEnd = lastControl = false;
            // When the data ends with the line there is nothing left to open, so no empty line is
            // added.
            if (p >= size) break;
        }
        const uint8_t b = d[p];
        // The pair counts as one cell and two bytes, and it must be tested before the control
        // bytes, where a CR alone would become ^M.
        if (b == 0x0D && p + 1 < size && d[p + 1] == 0x0A) {
            col += 1;
            p += 2;
            lineEnd = true;
            lastTab = lastControl = false;
            continue;
        }
        // The second byte of a pair is never tested as a lead byte itself: 82 82 A0 is the
        // character 82 82 followed by a lone A0.
        if (pending)
            pending = false;
        else if (lead(b) && p + 1 < size && trail(d[p + 1]))
            pending = true;
        lastControl = false;
        if (b == 0x09) {
            // Always moves at least one cell: with T = 4, column 9 goes to 12 and column 8 also to
            // 12.
            col = col - col % T + T;
            lastTab = true;
        } else if (b == 0x1A && p == start) {
            col += 2;
            lineEnd = true;
            lastTab = false;
        } else if (b < 0x20) {
            // A lone LF or CR is drawn as a caret sign and ends its line too.
            if (b == 0x0A || b == 0x0D) lineEnd = true;
            col += 2;
            lastControl = ix.hasControlCodes = true;
            lastTab = false;
        } else {
            col += 1;
            lastTab = false;
        }
        ++p;
    }
    // Takes the line still open when the bytes ran out, including one whose line end was the last
    // thing read. No break is worked out for it, so a caret sign at the very end stays even if it
    // sticks out by a cell.
    if (p > start) ix.lines.push_back({start, uint16_t(p - start), uint16_t(leading)});
    return ix;
}

}  // namespace

TEST(TextLines, SplitMatchesTheByteByByteRules) {
    // The many letters give runs long enough to wrap, while the rest brings together lead bytes,
    // bytes valid only as second ones, and control bytes. The explicit length must match the
    // literal.
    const std::string alphabet("aaaaaaaaaaaaaaaa  \t\r\n\x01\x1A\x82\x82\xA0\x40\x7F\xE0\xFC\xB1\x81\x9F", 33);
    // A fixed seed, so the round named in a failure can be run again with the same text.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = int(rng() % 300);
        for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
        // Narrow widths put the edge inside characters, caret signs and tabs all the time, and a
        // tab may be wider than the whole row.
        const int W = std::vector<int>{1, 2, 3, 5, 8, 13, 80}[rng() % 7];
        const int T = std::vector<int>{1, 4, 8}[rng() % 3];
        LineIndex fast;
        SplitLines(Bytes(text), uint32_t(text.size()), W, T, fast);
        const LineIndex slow = ReferenceSplit(text, W, T);
        // Fatal, because the loop below reads both indexes up to the first one's count.
        ASSERT_EQ(fast.Count(), slow.Count()) << "round " << round;
        for (int i = 0; i < fast.Count(); ++i) {
            ASSERT_EQ(fast[i].start, slow[i].start) << "round " << round << " line " << i;
            ASSERT_EQ(fast[i].length, slow[i].length) << "round " << round << " line " << i;
            ASSERT_EQ(fast[i].leading, slow[i].leading) << "round " << round << " line " << i;
        }
        ASSERT_EQ(fast.hasControlCodes, slow.hasControlCodes) << "round " << round;
    }
}

TEST(TextLines, RowFactsAndCellMap) {
    // The literal is split after \x07 because the d would otherwise be read as another hex digit
    // of the escape.
    const std::string data = std::string("abc\x07"
                                         "d\r\n\tx\r\n\x1A",
                                         12);
    LineIndex index;
    SplitLines(Bytes(data), uint32_t(data.size()), 20, 4, index);
    ASSERT_EQ(index.Count(), 3);
    EXPECT_TRUE(index.hasControlCodes);

    // Main-view rows keep the tab and the end-of-file byte, and report the facts.
    TextRow row;
    ComposeTextLine(Bytes(data), index, 0, 20, 4, RowStyle::kMainView, row);
    // The width of 20 and three cells more, so a sign that starts in the last column can be drawn
    // whole.
    EXPECT_EQ(row.cells.size(), 23u);
    EXPECT_EQ(Trimmed(row.cells), "abc^Gd");
    // Counted in cells: the five bytes before the CR LF take six, since ^G needs two.
    EXPECT_EQ(row.length, 6);
    EXPECT_EQ(row.breakCell, 7);  // the cell after the text, 1-based
    ComposeTextLine(Bytes(data), index, 1, 20, 4, RowStyle::kMainView, row);
    EXPECT_TRUE(row.hasTab);
    EXPECT_EQ(Trimmed(row.cells), "\tx");
    ComposeTextLine(Bytes(data), index, 2, 20, 4, RowStyle::kMainView, row);
    EXPECT_EQ(row.eofCell, 0);
    EXPECT_EQ(row.cells[0], '\x1A');

    // Cells map back to the bytes drawn there: a caret sign and a CR LF to their first byte.
    CellMap map;
    ComposeTextLine(Bytes(data), index, 0, 20, 4, RowStyle::kViewer, row, &map);
    // Pairs of first byte and the one past the last. ^G fills cells 3 and 4, both from byte 3;
    // cells 6 and 7 cover the CR LF at bytes 5 and 6; cell 8, beyond them, gives the last byte
    // alone.
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {3, 4},
                                                       {4, 5}, {5, 7}, {5, 7}, {6, 7}};
    for (std::size_t c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(map.first[c], expected[c].first) << "cell " << c;
        EXPECT_EQ(map.end[c], expected[c].second) << "cell " << c;
    }
    ComposeTextLine(Bytes(data), index, 1, 20, 4, RowStyle::kViewer, row, &map);
    // Offsets count from the start of the line, not of the data: the tab is byte 7 of the data but
    // byte 0 here.
    EXPECT_EQ(map.first[2], 0);  // a cell of the tab
    EXPECT_EQ(map.end[2], 1);
}

TEST(TextLines, SourceLinesCountLineFeeds) {
    const std::string data = "abcdefgh\nxy\nz";
    LineIndex index;
    SplitLines(Bytes(data), uint32_t(data.size()), 4, 4, index);
    // abcd | efgh | ^J | xy^J | z: wrapped continuations keep the source line.
    ASSERT_EQ(index.Count(), 5);
    const std::vector<int> source = {1, 1, 1, 2, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SourceLine(Bytes(data), index, i), source[std::size_t(i)]) << i;
}

TEST(TextLines, ProgressStopsTheSplit) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data += "line\n";
    LineIndex index;
    std::vector<int> seen;
    // The callback is asked after every 40 lines and returns false at 120. The lines found by then
    // stay in the index, so a stopped split leaves a usable beginning.
    const SplitResult result = SplitLines(Bytes(data), uint32_t(data.size()), 80, 4, index, 40, [&](int n) {
        seen.push_back(n);
        return n < 120;
    });
    EXPECT_EQ(result, SplitResult::kStopped);
    EXPECT_EQ(seen, (std::vector<int>{40, 80, 120}));
    EXPECT_EQ(index.Count(), 120);
}

TEST(TextLines, HexRows) {
    std::string data;
    for (int i = 0; i < 20; ++i) data += char('A' + i);
    EXPECT_EQ(HexRowCount(20), 2);
    EXPECT_EQ(HexRowCount(524288), 32768);  // every byte is reachable
    // 524273 = 32767 * 16 + 1, so a single byte over still gets a row of its own.
    EXPECT_EQ(HexRowCount(524273), 32768);
    auto padded = [](std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    };
    TextRow row;
    // The row comes out in full, 80 cells, although the width given is only 11.
    ComposeHexLine(Bytes(data), 20, 0, 11, row);
    EXPECT_EQ(row.cells, "00000000  41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  | ABCDEFGHIJKLMNOP | ");
    ComposeHexLine(Bytes(data), 20, 1, 11, row);
    EXPECT_EQ(row.cells, padded(padded("00000010  51 52 53 54", 59) + "| QRST", 78) + "| ");

    // Offsets, a character split between rows, control and undisplayable bytes.
    std::string big(0x1240, 'x');
    // This lead byte is the last of its row, and its second byte A0 is the first of the next one.
    big[0x1230 + 15] = '\x82';
    big.replace(0x1230, 4, std::string("\t\x01\x7F\xA0", 4));
    std::string next(16, 'z');
    next[0] = '\xA0';
    big += next;
    ComposeHexLine(Bytes(big), uint32_t(big.size()), 0x123, 80, row);
    EXPECT_EQ(row.cells.substr(0, 10), "00001230  ");
    // The tab shows as a blank and 01, 7F and A0 as dots. Then come eleven x and a blank for the
    // lead byte, which is left for the next row to draw.
    EXPECT_EQ(row.cells.substr(59, 20), "|  ...xxxxxxxxxxx  |");
    ComposeHexLine(Bytes(big), uint32_t(big.size()), 0x124, 80, row);
    // The carried lead byte takes the blank cell after the bar, so the character appears whole and
    // z keeps its usual column.
    EXPECT_EQ(row.cells.substr(59, 4), "|\x82\xA0z");
    // Without an open lead byte at the end of the row before, nothing is carried.
    std::string pair = std::string(14, 'a') + "\x82\x82" + "\xA0" + std::string(15, 'b');
    // Here 82 82 is already a complete character, so the A0 that follows stands alone and becomes
    // a dot.
    ComposeHexLine(Bytes(pair), uint32_t(pair.size()), 1, 80, row);
    EXPECT_EQ(row.cells.substr(59, 3), "| .");
}

TEST(TextLines, FindInRowFollowsCharacterBoundaries) {
    // 88 9F (one character) then 9F 40: the bytes 9F 9F across the boundary form another character.
    const std::string pair = "\x88\x9F\x9F\x40  ";
    struct Case {
        const char *name;
        std::string row, pattern;
        bool ignoreCase, up;
        // after and before are limits that are not themselves included; -1 and 1 << 30 leave them
        // open. Passing the last hit as a limit moves on to the next one.
        int after, before, expected;
    };
    // In the first row 9F 9F occurs at offset 1, but that is the second byte of a character, so it
    // is no match. The sample rows end in blanks because a match at the very end is not accepted,
    // as the last case shows.
    const std::vector<Case> cases = {
        {"no match across two characters", pair, "\x9F\x9F", false, false, -1, 1 << 30, -1},
        {"a whole character matches", pair, "\x9F\x40", false, false, -1, 1 << 30, 2},
        {"down takes the first", "ab ab   ", "ab", false, false, -1, 1 << 30, 0},
        {"down after a hit takes the next", "ab ab   ", "ab", false, false, 0, 1 << 30, 3},
        {"up takes the last", "ab ab   ", "ab", false, true, -1, 1 << 30, 3},
        {"up before a hit", "ab ab   ", "ab", false, true, -1, 3, 0},
        {"case ignored", "xABc    ", "abC", true, false, -1, 1 << 30, 1},
        {"case kept", "xABc    ", "abC", false, false, -1, 1 << 30, -1},
        {"the last cells are no candidates", "abcd", "cd", false, false, -1, 1 << 30, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindInRow(c.row, c.pattern, c.ignoreCase, c.up, c.after, c.before), c.expected) << c.name;
}

TEST(TextLines, LiteralPartOfAPattern) {
    const std::string kanji = S("漢字");  // 8A BF 8E 9A
    const std::string at = S("ＡＢ");     // 82 60 82 61: trail bytes in the caret range
    // Only what must stand in the bytes as it is shown can be kept. A blank may come from a tab, a
    // dot from an undisplayable byte and a capital from a caret sign, so "ABC" leaves nothing.
    // "such", "text" and "here" are equally long and the first is taken.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no such text here", "such"},  // blanks split it; the first longest part wins
        {"x^Ay", "x"},                  // caret signs and their letters
        {"ab.cd[EOF]", "ab"},
        {"ABC", ""},
        {"a" + kanji + "b", "a" + kanji + "b"},
        {at + "Z", at},                      // whole characters whatever their trail bytes
        {std::string("\x82") + "1x", "1x"},  // a lone lead byte shows blank
    };
    for (const auto &[pattern, part] : cases) EXPECT_EQ(LiteralPart(pattern), part) << pattern;

    const std::string data = "one\r\ntwo such\r\n";
    LineIndex index;
    SplitLines(Bytes(data), uint32_t(data.size()), 80, 4, index);
    EXPECT_FALSE(LineHolds(Bytes(data), index, 0, "such"));
    EXPECT_TRUE(LineHolds(Bytes(data), index, 1, "such"));
    // An empty part can rule nothing out, so every line has to pass and be composed.
    EXPECT_TRUE(LineHolds(Bytes(data), index, 0, ""));
}

// The rule runs one way only: a line may pass and still not show the text, but a line that shows
// it must never be turned down, or a search would miss it.
TEST(TextLines, EveryTextShownInARowHasItsLiteralPartInTheLine) {
    const std::string alphabet("abcAB ^.[]@_\t\r\n\x01\x1A\x82\x82\xA0\x40\x60\x7F\xE0\xB1\x81\x9F", 27);
    std::mt19937 rng(11);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        for (int i = 0, n = 1 + int(rng() % 200); i < n; ++i) text += alphabet[rng() % alphabet.size()];
        const int W = 1 + int(rng() % 30);
        LineIndex index;
        SplitLines(Bytes(text), uint32_t(text.size()), W, 4, index);
        TextRow row;
        for (int line = 0; line < index.Count(); ++line) {
            ComposeTextLine(Bytes(text), index, line, W, 4, RowStyle::kViewer, row);
            // Patterns that start where a match can start: not on the second byte of a character.
            std::vector<std::size_t> candidates;
            for (std::size_t q = 0; q < row.cells.size(); q += platform::IsLeadByte(uint8_t(row.cells[q])) ? 2 : 1)
                candidates.push_back(q);
            for (int k = 0; k < 5; ++k) {
                const std::size_t from = candidates[rng() % candidates.size()];
                // At least one cell and at most the rest of the row. The end may cut a character
                // in two, which LiteralPart has to cope with.
                const std::string pattern = row.cells.substr(from, 1 + rng() % (row.cells.size() - from));
                ASSERT_TRUE(LineHolds(Bytes(text), index, line, LiteralPart(pattern)))
                    << "round " << round << " line " << line << " pattern " << pattern;
            }
        }
    }
}

TEST(TextLines, EveryTextShownInAHexRowHasItsLiteralPartInTheRowBytes) {
    const std::string alphabet("abcAB09-| ^.\t\r\n\x01\x1A\x82\x82\xA0\x40\x60\x7F\xE0\xB1\x81\x9F", 27);
    std::mt19937 rng(13);
    // In hex rows digits, capitals, the dash and the bar can come from the dump itself and prove
    // nothing. Small a to f can only come from the text side, since the dump is in capitals; "af"
    // wins over "xy" by coming first.
    EXPECT_EQ(LiteralPart("af 09-|xy", true), "af");
    for (int round = 0; round < 300; ++round) {
        std::string data;
        for (int i = 0, n = 1 + int(rng() % 100); i < n; ++i) data += alphabet[rng() % alphabet.size()];
        TextRow row;
        for (int r = 0; r < HexRowCount(uint32_t(data.size())); ++r) {
            ComposeHexLine(Bytes(data), uint32_t(data.size()), r, 80, row);
            std::vector<std::size_t> candidates;
            for (std::size_t q = 0; q < row.cells.size(); q += platform::IsLeadByte(uint8_t(row.cells[q])) ? 2 : 1)
                candidates.push_back(q);
            for (int k = 0; k < 8; ++k) {
                const std::size_t from = candidates[rng() % candidates.size()];
                const std::string pattern = row.cells.substr(from, 1 + rng() % (row.cells.size() - from));
                // A pattern can begin with a lead byte carried over from the row before. Its byte
                // lies outside the row's own sixteen, and the row must pass all the same.
                ASSERT_TRUE(HexRowHolds(Bytes(data), uint32_t(data.size()), r, LiteralPart(pattern, true)))
                    << "round " << round << " row " << r << " pattern " << pattern;
            }
        }
    }
}
