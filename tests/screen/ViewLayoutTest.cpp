// Layout and painting of the list screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QScrollBar>
#include <sstream>

#include "ScreenFixture.h"
#include "platform/Cp932.h"
#include "screen/Headless.h"
#include "screen/ScreenTexts.h"

using namespace screen_test;
using platform::Sjis;
using screen::ScreenOptions;

namespace {

struct LayoutTest : ::testing::Test {
    CTansuDoc doc;
    std::unique_ptr<CTansuView> view;
    void Make(const std::vector<Member> &members, ScreenOptions options = ScreenOptions(), int cols = 80,
              int rows = 25) {
        FillDoc(doc, members);
        view = std::make_unique<CTansuView>(&doc);
        view->ReloadSettings(options, false);
        Open(*view, cols, rows);
    }
};

}  // namespace

TEST_F(LayoutTest, FrameTextsAtTheirCellsInTheirColours) {
    Make({{"README"}, {Sjis("ﾃｽﾄ.txt")}, {"doc/a.txt"}});
    const CTansuView &v = *view;
    using namespace screen;
    const ScreenTexts &t = Texts(0);
    EXPECT_EQ(Text(v, 3, 0, 38), " 圧縮ﾌｧｲﾙ ﾒﾝﾃﾅﾝｽ ﾌﾟﾛｸﾞﾗﾑ  Tansu V1.01 ");
    EXPECT_EQ(Fg(v, 4, 0), Rgb(v, kTitleColor));
    EXPECT_EQ(Text(v, 3, 1, 9), "圧縮ﾌｧｲﾙ ");
    EXPECT_EQ(Fg(v, 3, 1), Rgb(v, kInfoTitle));
    EXPECT_EQ(Text(v, 14, 1, 37), ": C:\\test.lzh" + std::string(35 - 11, ' '));
    EXPECT_EQ(Fg(v, 16, 1), Rgb(v, kInfoText));
    EXPECT_EQ(Text(v, 51, 1, 8), " ｱｰｶｲﾊﾞ ");
    EXPECT_EQ(Text(v, 61, 1, 5), ": LHA");
    EXPECT_EQ(Text(v, 3, 2, 10), "圧縮ﾌｧｲﾙ数");
    EXPECT_EQ(Text(v, 14, 2, 5), ":   3");
    EXPECT_EQ(Text(v, 20, 2, 4), "ﾌｧｲﾙ");
    EXPECT_EQ(Text(v, 27, 2, 10), " ﾀｸﾞﾌｧｲﾙ数");
    EXPECT_EQ(Text(v, 38, 2, 5), ":   0");
    EXPECT_EQ(Text(v, 44, 2, 4), "ﾌｧｲﾙ");
    EXPECT_EQ(Text(v, 51, 2, 9), " ﾌｧｲﾙｻｲｽﾞ");
    EXPECT_EQ(Text(v, 61, 2, 11), ":    123456");
    EXPECT_EQ(Text(v, 73, 2, 4), "ﾊﾞｲﾄ");
    EXPECT_EQ(Fg(v, 62, 2), Rgb(v, kInfoText));
    // Key guide on the last row: names on the key colours, labels in the window text colour.
    const int T = 24;
    for (std::size_t i = 0; i < 7; ++i) {
        const int col = t.keyColumns[i];
        EXPECT_EQ(Text(v, col, T, int(t.keyNames[i].size())), t.keyNames[i]);
        EXPECT_EQ(Fg(v, col, T), Rgb(v, kKeyGuidFG));
        EXPECT_EQ(Bg(v, col, T), Rgb(v, kKeyGuidBG));
        EXPECT_EQ(platform::Utf8ToCp932Lossy(Text(v, t.labelColumns[i], T, int(t.keyLabels[i].size()))),
                  t.keyLabels[i]);
        EXPECT_EQ(Fg(v, t.labelColumns[i], T), Rgb(v, kWindowText));
    }
    EXPECT_EQ(Text(v, 2, T, 3), " F1");
    // Entry lines from row 4, text at column 3; the cursor bar covers exactly the text.
    EXPECT_EQ(Text(v, 3, 4, 12), "README      ");
    EXPECT_EQ(Text(v, 3, 5, 12), "ﾃｽﾄ     .txt");
    EXPECT_EQ(Text(v, 3, 6, 12), "a       .txt");
    const int len = int(std::string(doc.FormatLine(0, 1)).size());
    EXPECT_EQ(Bg(v, 3, 4), Rgb(v, kTextColorNrm));
    EXPECT_EQ(Fg(v, 3, 4), Rgb(v, kBackGround));
    EXPECT_EQ(Bg(v, 3 + len - 1, 4), Rgb(v, kTextColorNrm));
    EXPECT_EQ(Bg(v, 2, 4), Rgb(v, kBackGround));
    EXPECT_EQ(Bg(v, 3, 5), Rgb(v, kBackGround));
    // Path colours: no directory part, relative part.
    EXPECT_EQ(Fg(v, 3, 5), Rgb(v, kTextColorNrm));
    EXPECT_EQ(Fg(v, 3, 6), Rgb(v, kTextColorInc));
    EXPECT_EQ(Text(v, 3, 7, 10), "          ");
}

TEST_F(LayoutTest, EnglishTitleStyle) {
    ScreenOptions o;
    o.language = 1;
    Make({{"a"}}, o);
    const CTansuView &v = *view;
    EXPECT_EQ(Text(v, 3, 0, 10), " Compress ");
    EXPECT_EQ(Text(v, 3, 1, 9), "Pack file");
    EXPECT_EQ(Text(v, 51, 1, 8), "Archiver");
    EXPECT_EQ(Text(v, 73, 2, 4), "byte");
    EXPECT_EQ(Text(v, 50, 24, 2), "F9");
    EXPECT_EQ(Text(v, 67, 24, 3), "F10");
    EXPECT_EQ(Text(v, 70, 24, 8), ":Unpack ");
    // Key rectangles: name plus label without the trailing blanks.
    const int w = v.CellWidth();
    EXPECT_EQ(v.KeyRect(0).left(), 3 * w);
    EXPECT_EQ(v.KeyRect(0).right() + 1, 3 * w + (2 + 7) * w - 2 * w);
    EXPECT_EQ(v.KeyRect(6).right() + 1, 67 * w + (3 + 8) * w - w);
}

TEST_F(LayoutTest, TagMarksAndAbsolutePaths) {
    ScreenOptions star;
    star.tagMarkType = 0;
    Make({{"a.txt", 1, true}, {"\\abs\\b.txt"}, {"c.txt", 1, true}}, star);
    const CTansuView &v = *view;
    EXPECT_EQ(Text(v, 1, 4, 2), " *");
    EXPECT_EQ(Fg(v, 2, 4), Rgb(v, screen::kTagMark));
    EXPECT_EQ(Text(v, 1, 5, 2), "  ");
    EXPECT_EQ(Fg(v, 3, 5), Rgb(v, screen::kTextColorAbs));
    EXPECT_EQ(view->TagCount(), 2);  // tags kept through an update (a sort) are counted
    EXPECT_EQ(Text(v, 38, 2, 5), ":   2");

    // Arrow mark: a bitmap two cells wide in the tag colour, drawn from the list's left cell.
    ScreenOptions arrow;
    arrow.tagMarkType = 1;
    arrow.colors[screen::kTagMark] = 0x0000FF;  // red
    view->ReloadSettings(arrow, true);
    view->PaintPending();
    const int w = v.CellWidth(), h = v.CellHeight();
    int ink = 0, outside = 0;
    for (int y = 6 * h; y < 7 * h; ++y)
        for (int x = 0; x < 4 * w; ++x) {
            const bool red = v.GetCanvas().Pixel(x, y) == 0xFF0000u;
            if (x >= w && x < 3 * w)
                ink += red;
            else
                outside += red;
        }
    EXPECT_GT(ink, 10);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(v.ListRect().left(), w);
}

TEST_F(LayoutTest, ColumnsChosenByWidth) {
    // 25 rows: 20 list rows per column; 30 entries need two columns when 56 cells fit.
    for (auto [cols, expected] : {std::pair{56, 2}, std::pair{55, 1}, std::pair{80, 2}}) {
        Make(Numbered(30), ScreenOptions(), cols, 25);
        EXPECT_EQ(view->LastRow(), 19) << cols;
        EXPECT_EQ(view->Columns(), expected) << cols;
        EXPECT_EQ(view->PageLast(), expected == 2 ? 39 : 19) << cols;
    }
    // Two-column lines: the right column starts at cell 39, text at 42.
    Make(Numbered(30));
    EXPECT_EQ(Text(*view, 42, 4, 12), "FILE0020.TXT");
    EXPECT_EQ(Text(*view, 3, 4, 36), std::string(doc.FormatLine(0, 0)));
    // All entries in one column: one column whatever the width.
    Make(Numbered(20));
    EXPECT_EQ(view->Columns(), 1);
}

TEST_F(LayoutTest, NarrowClientStillDrawsAnEightyCellFrame) {
    ScreenOptions single;
    single.doubleLine = false;
    Make(Numbered(3), single, 60, 25);
    const CTansuView &v = *view;
    const int w = v.CellWidth(), h = v.CellHeight();
    const QRgb line = Rgb(v, screen::kLineColor);
    const int width = v.ClientRect().width();
    // The top edge runs on to the clipped end; no right edge inside the client.
    EXPECT_EQ(v.GetCanvas().Pixel(width - 1, h / 2), line);
    EXPECT_NE(v.GetCanvas().Pixel(width - w / 2, h), line);
    EXPECT_EQ(v.GetCanvas().Pixel(w / 2, h), line);              // left edge
    EXPECT_EQ(v.GetCanvas().Pixel(width - 1, 7 * h / 2), line);  // separator line
    // A client wider than 80 cells puts the right edge at its own width.
    Make(Numbered(3), single, 90, 25);
    const int wide = view->ClientRect().width();
    EXPECT_EQ(view->GetCanvas().Pixel(wide - w / 2, h), line);
}

TEST_F(LayoutTest, DoubleLinesAndRoundCorners) {
    Make(Numbered(3));  // double lines by default
    const int w = view->CellWidth(), h = view->CellHeight(), e = w / 6;
    const QRgb line = Rgb(*view, screen::kLineColor);
    const platform::Canvas &c = view->GetCanvas();
    ASSERT_GT(e, 0);
    EXPECT_EQ(c.Pixel(w / 2 - e, 2 * h), line);  // outer box
    EXPECT_EQ(c.Pixel(w / 2 + e, 2 * h), line);  // upper inner box
    EXPECT_NE(c.Pixel(w / 2, 2 * h), line);
    EXPECT_EQ(c.Pixel(w / 2 + e, 7 * h / 2 - e - 1), line);  // bottom of the upper inner box
    EXPECT_EQ(c.Pixel(w / 2 + e, 7 * h / 2 + e), line);      // top of the lower inner box
    EXPECT_EQ(c.Pixel(w / 2 - e, h / 2 - e), line);          // square corner
    ScreenOptions round;
    round.roundRect = true;
    round.doubleLine = false;
    Make(Numbered(3), round);
    EXPECT_NE(view->GetCanvas().Pixel(w / 2, h / 2), line);  // the corner is rounded off
    EXPECT_EQ(view->GetCanvas().Pixel(w / 2, 2 * h), line);
}

TEST_F(LayoutTest, VeryLowWindowDrawsNoListLine) {
    Make(Numbered(5), ScreenOptions(), 80, 5);
    EXPECT_EQ(view->LastRow(), -1);
    for (int row = 0; row < view->GetCanvas().Rows(); ++row)
        EXPECT_EQ(view->GetCanvas().RowText(row).find("FILE"), std::string::npos) << row;
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Right, Qt::Key_Up, Qt::Key_PageUp})
        Key(*view, key);
    SizeView(*view, 80, 2);
    view->PaintPending();
    EXPECT_LE(view->LastRow(), -1);
}

TEST_F(LayoutTest, ScrollBarRangeAndThumb) {
    Make(Numbered(10));
    EXPECT_FALSE(view->VerticalScrollBar()->isVisibleTo(view.get()));
    Make(Numbered(50));  // two columns of 20 rows: 40 per page
    QScrollBar *bar = view->VerticalScrollBar();
    ASSERT_TRUE(bar->isVisibleTo(view.get()));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 49);
    EXPECT_EQ(view->ClientRect().width(), 80 * view->CellWidth() + 1);
    Key(*view, Qt::Key_Down);
    Key(*view, Qt::Key_Down);
    EXPECT_EQ(bar->value(), 2);
}

TEST_F(LayoutTest, PathDisplayWhileShiftIsHeld) {
    Make({{"a.txt"}, {"dir/sub/b.txt"}});
    Key(*view, Qt::Key_Shift);  // entry without directory part: unchanged
    EXPECT_FALSE(view->IsShowingPath());
    Key(*view, Qt::Key_Down);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(view.get(), &press);
    view->PaintPending();
    EXPECT_TRUE(view->IsShowingPath());
    EXPECT_EQ(Text(*view, 3, 1, 7), "圧縮ﾊﾟｽ");
    EXPECT_EQ(Text(*view, 14, 1, 14), ": dir\\sub\\    ");
    EXPECT_EQ(Text(*view, 61, 1, 5), "     ");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &release);
    view->PaintPending();
    EXPECT_FALSE(view->IsShowingPath());
    EXPECT_EQ(Text(*view, 3, 1, 9), "圧縮ﾌｧｲﾙ ");
    EXPECT_EQ(Text(*view, 61, 1, 5), ": LHA");
}

TEST_F(LayoutTest, ClockAndKeyGuideInversion) {
    Make(Numbered(3));
    view->DrawClock();
    const QString clock = QString::fromStdString(Text(*view, 55, 0, 22));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^ \\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d $")).match(clock).hasMatch())
        << clock.toStdString();
    EXPECT_EQ(Fg(*view, 56, 0), Rgb(*view, screen::kClockColor));
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(view->IsKeyRectInverted(i)) << i;
        view->InvertKeyRect(i);
        EXPECT_TRUE(view->IsKeyRectInverted(i)) << i;
    }
    view->InvalidateRect();  // a full repaint restores the look
    view->PaintPending();
    EXPECT_FALSE(view->IsKeyRectInverted(3));
}

TEST_F(LayoutTest, UpdateResetsTheCursorModel) {
    Make(Numbered(50));
    Key(*view, Qt::Key_PageDown);
    Key(*view, Qt::Key_Space);
    EXPECT_NE(view->Cursor(), 0);
    EXPECT_EQ(view->TagCount(), 1);
    view->OnUpdate(0);  // as after a sort: the tag stays on its entry
    EXPECT_EQ(view->Cursor(), 0);
    EXPECT_EQ(view->Top(), 0);
    EXPECT_EQ(view->TagCount(), 1);
    FillDoc(doc, {});
    view->OnUpdate(1);
    view->PaintPending();
    EXPECT_EQ(Text(*view, 14, 1, 3), ":  ");
    EXPECT_EQ(Text(*view, 61, 1, 6), ": None");
    EXPECT_EQ(Text(*view, 14, 2, 5), ":   0");
}

TEST_F(LayoutTest, CursorMovesRepaintTwoLines) {
    Make(Numbered(40), ScreenOptions(), 50, 25);  // one column of 20 rows
    ASSERT_EQ(view->Columns(), 1);
    platform::Canvas &c = view->GetCanvas();
    c.ResetCounters();
    Key(*view, Qt::Key_Down);
    // Two lines: tag area and text each.
    EXPECT_EQ(c.counters.textOut, 4);
    EXPECT_EQ(c.counters.scrolls, 0);
    EXPECT_EQ(c.counters.shapes, 0);
    for (int i = 0; i < 18; ++i) Key(*view, Qt::Key_Down);
    ASSERT_EQ(view->Cursor(), 19);
    c.ResetCounters();
    Key(*view, Qt::Key_Down);  // one row beyond the page: scroll by one row
    EXPECT_EQ(view->Top(), 1);
    EXPECT_EQ(c.counters.scrolls, 1);
    EXPECT_EQ(c.counters.textOut, 4);
    EXPECT_EQ(Text(*view, 3, 4, 12), "FILE0001.TXT");
    EXPECT_EQ(Text(*view, 3, 23, 12), "FILE0020.TXT");
    EXPECT_EQ(Bg(*view, 3, 23), Rgb(*view, screen::kTextColorNrm));
    EXPECT_EQ(Text(*view, 3, 22, 12), "FILE0019.TXT");
    EXPECT_EQ(Bg(*view, 3, 22), Rgb(*view, screen::kBackGround));
    c.ResetCounters();
    Key(*view, Qt::Key_PageDown);  // a page change repaints the list
    EXPECT_GT(c.counters.textOut, 19);
}

TEST(Headless, DumpShowsTheScreen) {
    CTansuDoc doc;
    FillDoc(doc, {{Sjis("日本語ﾌｧｲﾙ.txt")}, {"b.txt"}});
    std::ostringstream out;
    EXPECT_EQ(screen::RunHeadless(doc, screen::HeadlessMode::DumpScreen, {}, &out), 0);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "    圧縮ﾌｧｲﾙ ﾒﾝﾃﾅﾝｽ ﾌﾟﾛｸﾞﾗﾑ  Tansu V1.01");
    // A stem longer than 8 bytes switches the LZH list to the 18-cell name layout.
    EXPECT_EQ(lines[4].rfind("   日本語ﾌｧｲﾙ    .txt       1000", 0), 0u) << lines[4];
    EXPECT_NE(lines[24].find("F10:解凍"), std::string::npos);
    const std::string png = (QDir::tempPath() + QStringLiteral("/screen.png")).toStdString();
    EXPECT_EQ(screen::RunHeadless(doc, screen::HeadlessMode::Screenshot, png), 0);
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    const QSize cell = platform::Canvas::MeasureCell(screen::StockScreenFont());
    EXPECT_EQ(image.size(), QSize(80 * cell.width() + 1, 25 * cell.height() + 2));
}

// The picture is the whole 80 x 25 cell screen: its right edge, the panel's lower line and
// the clock lie inside it, with a scroll bar beside the client or without one.
TEST(Headless, ScreenshotHoldsTheWholeFrameAndTheClock) {
    const QSize cell = platform::Canvas::MeasureCell(screen::StockScreenFont());
    const int w = cell.width(), h = cell.height(), e = w / 6;
    const screen::ScreenOptions defaults;
    const QRgb line = defaults.Color(screen::kLineColor).rgb() & 0xFFFFFF;
    const QRgb clock = defaults.Color(screen::kClockColor).rgb() & 0xFFFFFF;
    for (int count : {2, 60}) {
        SCOPED_TRACE(count);
        CTansuDoc doc;
        FillDoc(doc, Numbered(count));
        const std::string png = (QDir::tempPath() + QStringLiteral("/whole.png")).toStdString();
        ASSERT_EQ(screen::RunHeadless(doc, screen::HeadlessMode::Screenshot, png), 0);
        const QImage image = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(80 * w + 1, 25 * h + 2));
        const int right = image.width() - w / 2 + 1;  // client width = the picture's width
        auto px = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
        EXPECT_EQ(px(right + e - 1, 10 * h), line);      // outer right edge
        EXPECT_EQ(px(right - e - 1, 10 * h), line);      // inner right edge
        EXPECT_EQ(px(40 * w, 7 * h / 2 - e - 1), line);  // line under the panel
        EXPECT_EQ(px(40 * w, 7 * h / 2 + e), line);
        bool clockInk = false;
        for (int y = 0; y < h; ++y)
            for (int x = 55 * w; x < 77 * w; ++x) clockInk = clockInk || px(x, y) == clock;
        EXPECT_TRUE(clockInk);
    }
}
