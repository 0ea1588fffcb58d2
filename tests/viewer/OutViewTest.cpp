// The viewer window on the offscreen platform: layout, text and hex rows, keys, mouse, lifecycle.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ViewerFixture.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "settings/AppSettings.h"

using namespace viewer_test;

namespace {

// Expected text is written as UTF-8 in this source, while member bytes, titles and message boxes
// hold CP932. S makes those bytes; U turns a CP932 string back so that it can be compared with
// what Row returns.
std::string S(const char *utf8) { return platform::Sjis(utf8); }
std::string U(const std::string &sjis) { return platform::Cp932ToUtf8(sjis); }

// The number in each line is its zero-based index, so with top line t, text row r must read t + r
// - 1. The text before eol is ten characters up to n = 1000000; the buffer of 32 then leaves room
// for an eol of up to 21 characters.
std::string NumberedLines(int n, const char *eol = "\r\n") {
    std::string out;
    char line[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "line%06d%s", i, eol);
        out += line;
    }
    return out;
}

class ViewerTest : public ::testing::Test {
protected:
    // Tests write Language, UnderLine, DispCrCode and m_yomiteRect straight into the global
    // settings and never put them back, so the reset has to come before each test or results would
    // depend on the order they run in.
    void SetUp() override { ResetSettings(); }
};

}  // namespace

// Of the 12 rows, row 0 is the title and status line and row 11 the key guide, which leaves 10 for
// text. That is why text row r is canvas row r and Rows() is two less than the height asked for.
TEST_F(ViewerTest, ScreenLayoutTitleStatusAndKeyGuide) {
    // Declared outside the block below because the closing note arrives while the viewer is being
    // torn down, and it is checked after that.
    Notes notes;
    {
        Viewer v(NumberedLines(30), 80, 12, &notes);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->windowTitle().toStdString(), "Yomite - member.txt");
        EXPECT_FALSE(v->parentWidget());
        EXPECT_EQ(v->Columns(), 80);
        EXPECT_EQ(v->Rows(), 10);
        EXPECT_EQ(Row(v.get(), 0, 2, 33), U(S(" 圧縮ファイルの表示  [member.txt]")));
        // The status holds the tab width, the top line counted from 1 and the line count. It fills
        // the last 17 columns, so it starts at 80 - 17 = 63.
        EXPECT_EQ(Row(v.get(), 0, 63, 17), " 4     1/   30");
        // Only the blank and the century digits are compared, since the rest of the clock changes
        // between runs.
        EXPECT_EQ(v->GetCanvas().CellsText(38, 0, 3), " 20");  // the clock
        EXPECT_EQ(Row(v.get(), 1), "line000000");
        EXPECT_EQ(Row(v.get(), 10), "line000009");
        // Counted from column 16, the blank, "Esc:終了" and two blanks take 1 + 8 + 2 = 11 cells, so
        // PgUp starts at column 27. "PgUp:前頁" itself is 9 cells wide, and the rectangle below must
        // agree with both numbers.
        EXPECT_EQ(Row(v.get(), 11, 16), U(S(" Esc:終了  PgUp:前頁  PgDn:次頁  Home:先頭  End:最後  F1:ﾍﾙﾌﾟ")));
        // Key-guide hot rectangles: key name and label less the two trailing blanks.
        EXPECT_EQ(v->KeyRect(1), QRect(27 * v->CellWidth(), 11 * v->CellHeight(), 9 * v->CellWidth(), v->CellHeight()));
        EXPECT_EQ(v->KeyRect(5).width(), 8 * v->CellWidth());
        // The bar's value is a top line, so its maximum is 30 lines - 10 rows = 20 and the last
        // page is still full.
        EXPECT_EQ(v->VerticalScrollBar()->maximum(), 20);
        EXPECT_EQ(v->VerticalScrollBar()->pageStep(), 10);
        EXPECT_EQ(notes, (Notes{{true, 0}}));
    }
    EXPECT_EQ(notes, (Notes{{true, 0}, {false, 0}}));

    // Set before the viewer is constructed, so that its first paint is already in the other
    // language.
    AppSettings::Global().Language = 1;
    Viewer english("x", 100, 6);
    EXPECT_EQ(Row(english.get(), 0, 2, 24), " View file  [member.txt]");
    EXPECT_EQ(Row(english.get(), 0, 83, 17), " 4     1/    1");  // status at columns - 17
    EXPECT_EQ(Row(english.get(), 5, 58, 20), "End:Bottom  F1:Help");
}

TEST_F(ViewerTest, TextRowsFollowTheWrapRules) {
    const std::string a = S("漢");
    const std::string data = "abcdefghi" + a +
                             "\r\n"               // lead byte at the edge moves whole
                             "abcdefghi\tXY\r\n"  // tab remainder as leading blanks
                             "lf only\n" +
                             std::string("c\x01trl\r\n\x1A", 8);
    Viewer v(data, 10, 10);
    // At width 10, the nine letters leave one cell, too few for the two-cell character, which
    // starts the next row. The tab at column 9 runs to the stop at 12, two past the edge, hence
    // two leading blanks before XY. The last entry is the empty row after the end of the data.
    const std::vector<std::string> rows = {"abcdefghi", U(a), "abcdefghi", "  XY", "lf only^J", "c^Atrl", "[EOF]", ""};
    for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(Row(v.get(), int(k) + 1), rows[k]) << "row " << k + 1;
    EXPECT_TRUE(v->HasControlCodes());
    // The [EOF] mark is the seventh text row. The mask drops the alpha byte so that only the
    // colour is compared.
    EXPECT_EQ(v->GetCanvas().Cell(0, 7).fg & 0xFFFFFF, QColor(0x80, 0x80, 0x80).rgb() & 0xFFFFFF);  // CrEofMark
}

TEST_F(ViewerTest, CrMarkInTheLastColumnSpansPastTheWrapWidth) {
    AppSettings::Global().DispCrCode = 1;
    const QColor mark(0x80, 0x80, 0x80);
    // W = 10 with half a cell to spare: the CR of "abcdefghi" is in the last column.
    Viewer v("abcdefghi\r\nab\r\n", 10, 5, nullptr, QSize(5, 0));
    // The five spare pixels must not be counted as an eleventh column; otherwise the CR would no
    // longer be in the last one and the test would check nothing.
    ASSERT_EQ(v->Columns(), 10);
    const platform::Canvas &c = v->GetCanvas();
    // Looks for a pixel of the mark colour in one row. The start is given in cells but the end in
    // pixels, because the strip right of the last whole cell can only be reached by passing the
    // canvas width.
    auto inked = [&](int row, int fromCell, int toX) {
        for (int x = fromCell * v->CellWidth(); x < toX; ++x)
            for (int y = row * v->CellHeight(); y < (row + 1) * v->CellHeight(); ++y)
                if ((c.Pixel(x, y) & 0xFFFFFF) == (mark.rgb() & 0xFFFFFF)) return true;
        return false;
    };
    EXPECT_EQ(Row(v.get(), 1), "abcdefghi");
    EXPECT_TRUE(inked(1, 9, 10 * v->CellWidth()));
    EXPECT_FALSE(inked(1, 0, 9 * v->CellWidth()));
    // After "ab" the mark takes cells 2 and 3, and nothing in its colour may appear from cell 4
    // on. This is the ordinary case beside the one at the edge.
    EXPECT_TRUE(inked(2, 2, 4 * v->CellWidth()));
    EXPECT_FALSE(inked(2, 4, c.Width()));
    // Past the wrap width: the eleventh cell holds the mark's second half.
    EXPECT_TRUE(inked(1, 10, c.Width()) || inked(1, 9, 10 * v->CellWidth()));
}

TEST_F(ViewerTest, PagingAndUnderlineKeys) {
    Viewer v(NumberedLines(100), 80, 12);  // R = 10
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        // The row is checked even while the underline is hidden, because the next Ctrl+arrow
        // depends on where it was left.
        int top, underlineRow;
        bool underline;
    };
    // Each step starts from the state the one before left, so inserting or moving one changes the
    // results after it. With 100 lines and 10 rows the top stops at 90. Ctrl+Down first shows the
    // underline on row 0, then moves it; Ctrl+Up on row 0 hides it, and Ctrl+Up again brings it in
    // from the bottom at row 9. Ctrl+Down from row 9 hides it and leaves row 0.
    const std::vector<Step> steps = {
        {Qt::Key_PageDown, {}, 10, 0, false},
        {Qt::Key_End, {}, 90, 0, false},
        {Qt::Key_PageDown, {}, 90, 0, false},
        {Qt::Key_PageUp, {}, 80, 0, false},
        {Qt::Key_Right, {}, 90, 0, false},
        {Qt::Key_Home, {}, 0, 0, false},
        {Qt::Key_Up, {}, 0, 0, false},
        {Qt::Key_Down, {}, 1, 0, false},
        {Qt::Key_Up, {}, 0, 0, false},
        {Qt::Key_Down, Qt::ControlModifier, 0, 0, true},
        {Qt::Key_Down, Qt::ControlModifier, 0, 1, true},
        {Qt::Key_Up, Qt::ControlModifier, 0, 0, true},
        {Qt::Key_Up, Qt::ControlModifier, 0, 0, false},
        {Qt::Key_Up, Qt::ControlModifier, 0, 9, true},
        {Qt::Key_Down, Qt::ControlModifier, 0, 0, false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Key(v.get(), steps[i].key, steps[i].mods);
        EXPECT_EQ(v->TopLine(), steps[i].top) << "step " << i;
        EXPECT_EQ(v->UnderlineRow(), steps[i].underlineRow) << "step " << i;
        EXPECT_EQ(v->IsUnderlineShown(), steps[i].underline) << "step " << i;
    }
    Key(v.get(), Qt::Key_End);
    EXPECT_EQ(Row(v.get(), 10), "line000099");
    EXPECT_EQ(Row(v.get(), 0, 63, 17), " 4    91/  100");
    EXPECT_EQ(v->VerticalScrollBar()->value(), 90);
    // A one-line step scrolls the pixels and draws the uncovered row only.
    Key(v.get(), Qt::Key_Home);
    // Cleared after Home has repainted, so that the counter below covers the single Down and
    // nothing else.
    v->GetCanvas().ResetCounters();
    Key(v.get(), Qt::Key_Down);
    EXPECT_EQ(v->GetCanvas().counters.scrolls, 1);
    EXPECT_EQ(Row(v.get(), 1), "line000001");
    EXPECT_EQ(Row(v.get(), 10), "line000010");
}

TEST_F(ViewerTest, ScrollBarInput) {
    // Must be set before the viewer is built; the end of the test relies on the underline being
    // shown without any key.
    AppSettings::Global().UnderLine = 1;
    Viewer v(NumberedLines(100), 80, 12);  // R = 10
    QScrollBar *bar = v->VerticalScrollBar();
    // triggerAction stands in for clicks on the bar's arrows and trough. The sequence runs 0, 10,
    // 11, 10, 0, so both directions and both step sizes come back to the start.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(v->TopLine(), 10);
    EXPECT_EQ(bar->value(), 10);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(v->TopLine(), 11);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(v->TopLine(), 0);
    // Thumb drag: small moves scroll, large ones repaint; the underline hides meanwhile.
    bar->setSliderDown(true);
    EXPECT_FALSE(v->IsUnderlineShown());
    // From 0 to 3 part of the old page is still in view; from 3 to 60 none of it is. Both ways of
    // drawing must give the same first row, which is built here as two digits, so positions have
    // to stay below 100.
    for (int pos : {3, 60}) {
        bar->setSliderPosition(pos);
        EXPECT_EQ(v->TopLine(), pos);
        EXPECT_EQ(Row(v.get(), 1), "line0000" + std::to_string(pos / 10) + std::to_string(pos % 10));
    }
    bar->setSliderDown(false);
    EXPECT_TRUE(v->IsUnderlineShown());
}

TEST_F(ViewerTest, TabWidthKeysReindexFromTheTop) {
    Viewer v("a\tb\r\n" + NumberedLines(40), 80, 12);
    Key(v.get(), Qt::Key_PageDown);
    EXPECT_EQ(Row(v.get(), 1, 0, 10), "line000009");
    Char(v.get(), '8');
    EXPECT_EQ(v->TabWidth(), 8);
    // A new tab width can change where lines wrap, so the old top line has no fixed meaning after
    // the new split and the view goes back to 0. "a" then takes column 0, and b lands on column 8.
    EXPECT_EQ(v->TopLine(), 0);
    EXPECT_EQ(Row(v.get(), 1), "a       b");
    EXPECT_EQ(Row(v.get(), 0, 63, 4), " 8");
    Char(v.get(), '4');
    EXPECT_EQ(Row(v.get(), 1), "a   b");
}

TEST_F(ViewerTest, ShiftArrowScrollsUntilReleased) {
    Viewer v(NumberedLines(500), 40, 12);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    QApplication::sendEvent(v->Surface(), &press);
    // One press is sent and no repeats, so every step beyond the first comes from the viewer's own
    // timing. How many there are depends on the machine, hence the loose bound of more than 2.
    Spin(200);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::ShiftModifier);
    QApplication::sendEvent(v->Surface(), &release);
    // Read only after the release. The second wait then shows that scrolling has really ended, and
    // has not just paused.
    const int top = v->TopLine();
    EXPECT_GT(top, 2);
    Spin(100);
    EXPECT_EQ(v->TopLine(), top);
    EXPECT_EQ(v->VerticalScrollBar()->value(), top);
    EXPECT_EQ(Row(v.get(), 1).substr(0, 10),
              "line" + std::string(6 - std::to_string(top).size(), '0') + std::to_string(top));
}

// 20 bytes make two rows of 16, the second starting at address 10 hex. Its missing bytes are
// filled with blanks so that the text column stays aligned. The same data is a single line in text
// mode, so DisplayCount must follow the mode.
TEST_F(ViewerTest, HexModeRowsAndToggle) {
    std::string data;
    for (int i = 0; i < 20; ++i) data += char('A' + i);
    Viewer v(data, 80, 8);
    EXPECT_TRUE(v->Commands().IsEnabled(kCmdViewerCopy));
    Key(v.get(), Qt::Key_Tab);
    EXPECT_FALSE(v->IsTextMode());
    EXPECT_EQ(v->DisplayCount(), 2);
    EXPECT_EQ(Row(v.get(), 1), "00000000  41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  | ABCDEFGHIJKLMNOP |");
    EXPECT_EQ(Row(v.get(), 2), "00000010  51 52 53 54                                      | QRST             |");
    EXPECT_EQ(Row(v.get(), 0, 63, 17), " 4     1/    2");
    // Both copy commands go off in hex mode, although copying was allowed in text mode even
    // without a selection.
    EXPECT_FALSE(v->Commands().IsEnabled(kCmdViewerCopy));
    EXPECT_FALSE(v->Commands().IsEnabled(kCmdViewerCopyQuote));
    Key(v.get(), Qt::Key_Tab);
    EXPECT_TRUE(v->IsTextMode());
    EXPECT_EQ(v->DisplayCount(), 1);
    EXPECT_EQ(Row(v.get(), 1), "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(ViewerTest, LargeMembersShowTheirEnds) {
    {
        Viewer v(NumberedLines(200000), 80, 12);
        EXPECT_EQ(v->LineCount(), 200000);
        Key(v.get(), Qt::Key_End);
        EXPECT_EQ(Row(v.get(), 10), "line199999");
        // The top line is 199990, shown counted from 1. Six digits fill both number fields, so
        // this also checks that they do not run into each other beyond the single blank and the
        // slash.
        EXPECT_EQ(Row(v.get(), 0, 63, 17), " 4 199991/200000");
    }
    std::string binary(2 * 1024 * 1024, '\0');
    // The i / 4099 term shifts the repeating 256-byte pattern as the data goes on, so distant rows
    // differ and a row taken from a wrong offset would not look right.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = char((i * 7 + i / 4099) & 0xFF);
    // The x before TAIL is no lead byte, so it cannot join with the T into one character and
    // change the last four cells.
    binary.replace(binary.size() - 5, 5, "xTAIL");
    Viewer v(binary, 80, 12);
    Key(v.get(), Qt::Key_Tab);
    // 2 MiB / 16 = 131072 rows, the last at address 1FFFF0. Byte k of a row has its digits at
    // column 10 + 3k, so byte 12 is at 46; its character is at 61 + 12 = 73.
    EXPECT_EQ(v->DisplayCount(), 131072);
    Key(v.get(), Qt::Key_End);
    const std::string last = Row(v.get(), 10);
    EXPECT_EQ(last.substr(0, 10), "001FFFF0  ");
    EXPECT_EQ(last.substr(46, 12), "54 41 49 4C ");
    EXPECT_EQ(v->GetCanvas().CellsText(73, 10, 4), "TAIL");
}

TEST_F(ViewerTest, SavedRectangleSnapsToCellsAndMovesOnScreen) {
    // A reference into the live settings, so what the viewer stores when it closes can be read
    // through it at the end.
    Rect &saved = AppSettings::Global().m_yomiteRect;
    saved = Rect{40, -30, 40 + 600, -30 + 400};
    {
        // Zero columns and rows ask for no particular size, which leaves it to the saved
        // rectangle.
        Viewer v("text", 0, 0);
        ASSERT_TRUE(v);
        // Only the negative axis moves; the size is whole cells of text.
        EXPECT_EQ(v->frameGeometry().topLeft(), QPoint(40, 0));
        EXPECT_EQ(v->Surface()->width() % v->CellWidth(), 0);
        EXPECT_EQ(v->Surface()->height() % v->CellHeight(), 0);
        // The frame may lose less than one cell in each direction, so the result is the largest
        // whole number of cells that fits the saved size.
        EXPECT_LE(v->frameGeometry().width(), 600);
        EXPECT_GT(v->frameGeometry().width(), 600 - v->CellWidth());
        EXPECT_LE(v->frameGeometry().height(), 400);
        EXPECT_GT(v->frameGeometry().height(), 400 - v->CellHeight());
        v->move(70, 20);
        QApplication::processEvents();
    }
    // The rectangle of the last viewer is kept for the next.
    EXPECT_EQ(saved.left, 70);
    EXPECT_EQ(saved.top, 20);
}

TEST_F(ViewerTest, MouseSelectionAutoScrollsAndKeyGuideClicks) {
    Viewer v(NumberedLines(100), 40, 12);
    // Key guide: PgDn pages, the inversion is undone afterwards.
    const QRect pgdn = v->KeyRect(2);
    // Read before the release: the page has already turned and the key's corner pixel is back to
    // its blue ground by the time the press returns.
    Press(v.get(), pgdn.center());
    EXPECT_EQ(v->TopLine(), 10);
    EXPECT_EQ(v->GetCanvas().Pixel(pgdn.left(), pgdn.top()) & 0xFFFFFF, QColor(0, 0, 255).rgb() & 0xFFFFFF);
    Release(v.get(), pgdn.center());
    Press(v.get(), v->KeyRect(3).center());
    Release(v.get(), v->KeyRect(3).center());
    EXPECT_EQ(v->TopLine(), 0);

    // A press without movement selects nothing.
    Press(v.get(), CellPoint(v.get(), 2, 3));
    Release(v.get(), CellPoint(v.get(), 2, 3));
    EXPECT_FALSE(v->Selection().active);

    // Dragging below the text area scrolls and extends the selection.
    Press(v.get(), CellPoint(v.get(), 4, 2));
    Move(v.get(), CellPoint(v.get(), 6, 2));
    EXPECT_TRUE(v->Selection().active);
    EXPECT_EQ(v->Selection().startColumn, 4);
    EXPECT_EQ(v->Selection().endColumn, 6);
    // Two pixels above the lower edge is the key-guide row, outside the text. The mouse then stays
    // still, so the scrolling during the wait has to come from the viewer.
    Move(v.get(), QPoint(5, v->Surface()->height() - 2));
    Spin(150);
    Release(v.get(), QPoint(5, v->Surface()->height() - 2));
    EXPECT_GT(v->TopLine(), 1);
    EXPECT_EQ(v->Selection().startLine, 1);
    EXPECT_EQ(v->Selection().endLine, v->TopLine() + 9);
    // Selected cells are inverted.
    const int y = (v->Selection().endLine - v->TopLine() + 1) * v->CellHeight();
    EXPECT_EQ(v->GetCanvas().Pixel(0, y) & 0xFFFFFF, 0xFFFFFFu);

    // Right button: the menu of a running selection.
    std::vector<std::string> items;
    // The hook is handed the menu in place of a user, so the test can read its items and carry on
    // after the press.
    v->m_menuHook = [&](QMenu *menu) {
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) items.push_back(a->text().toStdString());
    };
    Press(v.get(), CellPoint(v.get(), 1, 1), Qt::RightButton);
    EXPECT_EQ(items, (std::vector<std::string>{"コピー", "引用符を付けてコピー", "文字列の検索..."}));
}

TEST_F(ViewerTest, ContextMenuWithoutSelection) {
    Viewer v("abc", 40, 6);
    QMenu *menu = v->BuildContextMenu();
    std::vector<std::string> items;
    for (QAction *a : menu->actions())
        if (!a->isSeparator()) items.push_back(a->text().toStdString());
    // BuildContextMenu hands the menu over to its caller, which has to delete it.
    delete menu;
    EXPECT_EQ(items,
              (std::vector<std::string>{"テキスト表示の終了", "コピー", "引用符を付けてコピー", "文字列の検索...",
                                        "上方向検索", "下方向検索", "指定行移動...", "エディターの起動"}));
}

TEST_F(ViewerTest, ClosingPaths) {
    struct Case {
        const char *name;
        std::function<void(COutView *)> act;
    };
    const std::vector<Case> cases = {
        {"Esc", [](COutView *v) { Key(v, Qt::Key_Escape); }},
        {"key-guide Esc", [](COutView *v) { Press(v, v->KeyRect(0).center()); }},
        {"double click on the text",
         [](COutView *v) {
             QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(CellPoint(v, 3, 3)), QPointF(), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(v->Surface(), &e);
         }},
        {"close box", [](COutView *v) { v->close(); }},
        {"close command", [](COutView *v) { v->Commands().Execute(kCmdViewerClose); }},
    };
    for (const Case &c : cases) {
        Notes notes;
        Viewer v("text\r\n", 40, 6, &notes);
        // Becomes null when the widget is destroyed, so it tells a deleted viewer from one that is
        // merely hidden.
        QPointer<COutView> alive(v.get());
        c.act(v.get());
        DeleteClosed();
        EXPECT_TRUE(alive.isNull()) << c.name;
        // Exactly one opening and one closing note: no way of closing may skip the second or send
        // it twice.
        EXPECT_EQ(notes, (Notes{{true, 0}, {false, 0}})) << c.name;
    }
}

TEST_F(ViewerTest, EscWhileIndexingAtOpenClosesTheViewer) {
    Notes notes;
    // The text must be long enough for the split to be still running when the timer fires.
    const std::string data = NumberedLines(300000);
    MemoryBlock block = MemoryBlock::Allocate(data.size() + 1);
    std::memcpy(block.data(), data.data(), data.size());
    // Esc once the index is being built (the first pump of the open may come earlier).
    std::function<void()> pressEsc = [&pressEsc] {
        // Open has not returned yet at this point, so the viewer can only be found among the
        // top-level windows. Until indexing has begun, the function queues itself again.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<COutView *>(w); v && v->isVisible()) {
                if (!v->IsIndexing()) {
                    QTimer::singleShot(0, pressEsc);
                    return;
                }
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(v->Surface(), &esc);
                // A close request while indexing only stops the run.
                v->Close();
                EXPECT_TRUE(v->isVisible());
            }
    };
    // Queued before Open and run by the events Open handles while it works. The function refers to
    // itself by reference, so the local must outlive each queued call.
    QTimer::singleShot(0, pressEsc);
    COutView *v = COutView::Open(nullptr, "C:\\big.txt", std::move(block), uint32_t(data.size()),
                                 [&](QWidget *w, int value) { notes.emplace_back(w != nullptr, value); });
    // The request made during the run takes effect once the split has stopped, so Open has no
    // viewer to give back, yet both notes are still sent.
    EXPECT_EQ(v, nullptr);
    DeleteClosed();
    EXPECT_EQ(notes, (Notes{{true, 0}, {false, 0}}));
}

TEST_F(ViewerTest, ResizeWhileIndexingIsLaidOutAfterwards) {
    const std::string data = NumberedLines(300000);
    MemoryBlock block = MemoryBlock::Allocate(data.size() + 1);
    std::memcpy(block.data(), data.data(), data.size());
    std::function<void()> resize = [&resize] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<COutView *>(w); v && v->isVisible()) {
                if (!v->IsIndexing()) {
                    QTimer::singleShot(0, resize);
                    return;
                }
                SizeTo(v, 50, 10);
                EXPECT_NE(v->Columns(), 50);  // not while the run is on
            }
    };
    QTimer::singleShot(0, resize);
    QPointer<COutView> v = COutView::Open(nullptr, "C:\\big.txt", std::move(block), uint32_t(data.size()));
    ASSERT_TRUE(v);
    // The size set during the run is applied from the event loop afterwards. Of 10 rows two are
    // title and key guide, so 8 remain for text.
    Spin(50);
    EXPECT_EQ(v->Columns(), 50);
    EXPECT_EQ(v->Rows(), 8);
    EXPECT_EQ(v->LineCount(), 300000);
    EXPECT_EQ(Row(v, 8), "line000007");
    v->Close();
    DeleteClosed();
}

TEST_F(ViewerTest, LoadsFilesAndReportsMissingOnes) {
    // Paths on C: are looked up below HOME, which must be set. Each temporary stream is closed at
    // the end of its statement, so the files are complete before Open reads them.
    const std::string home = std::getenv("HOME");
    std::ofstream(home + "/note.txt", std::ios::binary) << "from disk\r\n";
    std::ofstream(home + "/empty.txt", std::ios::binary);
    // Has to exist before the first failing Open: it collects the message boxes, so the test can
    // inspect them without anyone to press a button.
    platform::ScriptedAnswerer answers;
    {
        // An empty block with size 0 makes Open read the named file itself.
        QPointer<COutView> v = COutView::Open(nullptr, "C:\\note.txt", MemoryBlock(), 0);
        ASSERT_TRUE(v);
        EXPECT_EQ(Row(v, 1), "from disk");
        v->Close();
    }
    // An empty file gives no viewer but no message either, unlike a missing one.
    EXPECT_EQ(COutView::Open(nullptr, "C:\\empty.txt", MemoryBlock(), 0), nullptr);
    EXPECT_TRUE(answers.m_shown.empty());
    EXPECT_EQ(COutView::Open(nullptr, "C:\\missing.txt", MemoryBlock(), 0), nullptr);
    ASSERT_EQ(answers.m_shown.size(), 1u);
    EXPECT_EQ(answers.m_shown[0].text, S("指定されたファイルが存在しません。"));
    EXPECT_EQ(answers.m_shown[0].caption, S("Yomiteメッセージ"));
    EXPECT_EQ(answers.m_shown[0].flags & platform::MB_ICONMASK, platform::MB_ICONSTOP);
    // Root can read a file whatever its permission bits are, so the refusal can only be provoked
    // as another user.
    if (geteuid() != 0) {
        std::filesystem::permissions(home + "/note.txt", std::filesystem::perms::none);
        EXPECT_EQ(COutView::Open(nullptr, "C:\\note.txt", MemoryBlock(), 0), nullptr);
        ASSERT_EQ(answers.m_shown.size(), 2u);
        EXPECT_EQ(answers.m_shown[1].text, S("ファイルアクセスを拒否されました。"));
    }
    DeleteClosed();
}

TEST_F(ViewerTest, Screenshots) {
    const char *folder = std::getenv("TANSU_VIEWER_SHOTS");
    // Skipped unless a folder is named, because the pictures are for looking at; only their saving
    // is checked.
    if (!folder) GTEST_SKIP() << "set TANSU_VIEWER_SHOTS to a folder to write screenshots";
    AppSettings::Global().DispCrCode = 1;
    AppSettings::Global().UnderLine = 1;
    std::string text = S("日本語のテキスト\tタブの後\r\n") + S("とても長い行がここにあります。") +
                       std::string(60, 'x') + S("折り返しの後に続く文字列") + "\r\n" +
                       std::string("ctrl \x01\x02\x1B bytes\r\nlf only\n", 24) + S("ﾊﾝｶｸｶﾅ and ASCII\r\n") +
                       std::string("\x1A", 1);
    Viewer v(text, 80, 12);
    // The drag leaves a selection over two rows, so the text picture also shows inverted cells.
    Press(v.get(), CellPoint(v.get(), 3, 1));
    Move(v.get(), CellPoint(v.get(), 10, 2));
    Release(v.get(), CellPoint(v.get(), 10, 2));
    ASSERT_TRUE(v->Surface()->grab().save(QString::fromUtf8(folder) + "/viewer-text.png"));
    Key(v.get(), Qt::Key_Tab);
    ASSERT_TRUE(v->Surface()->grab().save(QString::fromUtf8(folder) + "/viewer-hex.png"));
}
