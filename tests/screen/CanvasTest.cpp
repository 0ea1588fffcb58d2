#include <gtest/gtest.h>

#include "platform/Cp932.h"
#include "platform/qt/Canvas.h"
#include "screen/ScreenOptions.h"

using platform::Canvas;
using platform::Sjis;

namespace {

Canvas MakeCanvas(int cols, int rows) {
    Canvas c;
    c.SetFont(screen::StockScreenFont());
    c.Resize(cols * c.CellWidth(), rows * c.CellHeight());
    return c;
}

}  // namespace

TEST(Canvas, TextCellsFollowCp932Widths) {
    Canvas c = MakeCanvas(20, 2);
    const int w = c.CellWidth(), h = c.CellHeight();
    c.SetTextColor(QColor(255, 255, 0));
    c.SetBkColor(QColor(0, 0, 255));
    // Half-width kana take one cell each, kanji two.
    const std::string s = Sjis("ｱｲ漢字A");
    EXPECT_EQ(c.TextOut(2 * w, h, s), 7);
    EXPECT_EQ(c.CellsText(2, 1, 7), "ｱｲ漢字A");
    EXPECT_EQ(c.Cell(4, 1).text, "漢");
    EXPECT_TRUE(c.Cell(5, 1).continuation);
    EXPECT_EQ(c.Cell(8, 1).text, "A");
    EXPECT_EQ(c.Cell(8, 1).fg & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(c.Cell(8, 1).bg & 0xFFFFFF, 0x0000FFu);
    // Opaque: the background of every covered cell is painted.
    EXPECT_EQ(c.Pixel(5 * w + 1, h + 1), 0x0000FFu);
    EXPECT_EQ(c.Pixel(9 * w + 1, h + 1), 0u);
    // A glyph is drawn inside its cells.
    bool ink = false;
    for (int y = h; y < 2 * h; ++y)
        for (int x = 4 * w; x < 6 * w; ++x) ink = ink || c.Pixel(x, y) == 0xFFFF00u;
    EXPECT_TRUE(ink);
    // Overwriting the second half of a kanji blanks its first half.
    c.TextOut(5 * w, h, "x");
    EXPECT_EQ(c.CellsText(2, 1, 7), "ｱｲ x字A");
    EXPECT_EQ(c.counters.textOut, 2);
    EXPECT_EQ(c.counters.cellsDrawn, 8);
}

TEST(Canvas, ScrollMovesPixelsAndCells) {
    Canvas c = MakeCanvas(10, 4);
    const int w = c.CellWidth(), h = c.CellHeight();
    for (int r = 0; r < 4; ++r) c.TextOut(0, r * h, std::string(1, char('A' + r)));
    c.ScrollRect(QRect(0, h, 10 * w, 3 * h), -h);  // rows 1..3 up by one row
    EXPECT_EQ(c.RowText(0).substr(0, 1), "A");
    EXPECT_EQ(c.RowText(1).substr(0, 1), "C");
    EXPECT_EQ(c.RowText(2).substr(0, 1), "D");
    EXPECT_EQ(c.RowText(3).substr(0, 1), "D");  // the uncovered band keeps its old contents
    c.ScrollRect(QRect(0, h, 10 * w, 3 * h), h);
    EXPECT_EQ(c.RowText(2).substr(0, 1), "C");
    EXPECT_EQ(c.counters.scrolls, 2);
}

TEST(Canvas, ShapesAndInversion) {
    Canvas c = MakeCanvas(10, 4);
    c.SetPen(QColor(128, 128, 128));
    c.SetBrush(QColor(0, 0, 0));
    c.Rectangle(2, 3, 20, 30);
    EXPECT_EQ(c.Pixel(2, 3), 0x808080u);
    EXPECT_EQ(c.Pixel(19, 29), 0x808080u);
    EXPECT_EQ(c.Pixel(20, 30), 0u);  // right and bottom are exclusive
    EXPECT_EQ(c.Pixel(10, 10), 0u);
    c.Line(0, 40, 10, 40);
    EXPECT_EQ(c.Pixel(9, 40), 0x808080u);
    EXPECT_EQ(c.Pixel(10, 40), 0u);  // the end point is not drawn
    c.InvertRect(QRect(0, 0, 4, 4));
    EXPECT_EQ(c.Pixel(0, 0), 0xFFFFFFu);
    c.InvertRect(QRect(0, 0, 4, 4));
    EXPECT_EQ(c.Pixel(0, 0), 0u);
    QImage mono(4, 1, QImage::Format_Mono);
    mono.setColor(0, qRgb(255, 255, 255));
    mono.setColor(1, qRgb(0, 0, 0));
    mono.fill(0);
    mono.setPixel(1, 0, 1);
    c.SetTextColor(QColor(255, 0, 0));
    c.SetBkColor(QColor(0, 255, 0));
    c.DrawMonoBitmap(50, 50, mono);
    EXPECT_EQ(c.Pixel(50, 50), 0x00FF00u);
    EXPECT_EQ(c.Pixel(51, 50), 0xFF0000u);
}
