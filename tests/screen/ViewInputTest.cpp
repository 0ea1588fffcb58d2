// The cursor model: keys, character keys, mouse, scroll bar, right-button menu.
#include <gtest/gtest.h>

#include <QWheelEvent>

#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "ScreenFixture.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "platform/qt/Commands.h"

using namespace screen_test;
using platform::qt::CommandRouter;

namespace {

// Records the commands that reach the router.
struct CommandLog {
    // ids holds the commands in order of arrival, and watch keeps the registered set so the
    // destructor can undo it. An id outside watch leaves no trace here, so an empty log speaks for
    // the watched ids alone.
    std::vector<unsigned> ids, watch;
    explicit CommandLog(std::initializer_list<unsigned> commands) : watch(commands) {
        // The handler captures this, so the log has to stay at one address and be destroyed while
        // nothing can still post to it. CommandRouter::Main() is shared between tests, which is
        // why the destructor takes the handlers out again.
        for (unsigned id : watch) CommandRouter::Main().Register(id, [this, id] { ids.push_back(id); });
    }
    ~CommandLog() {
        for (unsigned id : watch) CommandRouter::Main().Unregister(id);
    }
};

struct InputTest : ::testing::Test {
    // Declared before view because the view keeps a pointer to it: members are destroyed in
    // reverse order, so the view goes first.
    CTansuDoc doc;
    std::unique_ptr<CTansuView> view;
    // May be called again within a test. The document is refilled while the previous view still
    // exists, and that view is destroyed once its replacement has been constructed, so pointers
    // taken from the old view are stale afterwards.
    void Make(int n, int cols = 80, int rows = 25) {
        FillDoc(doc, Numbered(n));
        view = std::make_unique<CTansuView>(&doc);
        Open(*view, cols, rows);
    }
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { Key(*view, key, mods); }
    void Repeat(int key, int times) {
        for (int i = 0; i < times; ++i) Press(key);
    }
    // Gives a point two pixels inside the cell, clear of its border. The list starts at screen row
    // 4, so CellPoint(10, 4 + 3) lies on the fourth entry of the page.
    QPoint CellPoint(int col, int row) const {
        return QPoint(col * view->CellWidth() + 2, row * view->CellHeight() + 2);
    }
    // Sends a full press and release. The release names the button but reports none held, as Qt
    // does for a real mouse. The pending paint is flushed so that checks on the canvas see the
    // result.
    void Click(QPoint p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent press(QEvent::MouseButtonPress, p, view->mapToGlobal(p), button, button, mods);
        QApplication::sendEvent(view.get(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, view->mapToGlobal(p), button, Qt::NoButton, mods);
        QApplication::sendEvent(view.get(), &release);
        view->PaintPending();
    }
    // Counts in the document itself, so that the view's own TagCount() can be checked against an
    // independent figure.
    int Tagged() const {
        int n = 0;
        for (int i = 0; i < doc.GetCount(); ++i) n += doc.IsTagged(i);
        return n;
    }
};

// One key press. A nonzero ch makes it a character key, and key and mods are then ignored.
struct Step {
    int key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    char ch = 0;
};
struct CursorCase {
    // Becomes part of the test name, so it has to be unique in the table and made of letters and
    // digits.
    const char *name;
    int count, cols;  // 80 cells: two columns of 20 rows when needed; 50 cells: one column
    std::vector<Step> setup;
    Step key;
    // Expected index of the entry under the cursor and of the first entry on the page, after setup
    // and key.
    int cursor, top;
};

// Parentheses pick the constructor that makes n copies: Times(Qt::Key_Down, 19) walks from entry 0
// to entry 19, the bottom row of a one-column page.
std::vector<Step> Times(int key, int n) { return std::vector<Step>(std::size_t(n), Step{key}); }
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Step kUp{Qt::Key_Up}, kDown{Qt::Key_Down}, kLeft{Qt::Key_Left}, kRight{Qt::Key_Right};
const Step kPgUp{Qt::Key_PageUp}, kPgDn{Qt::Key_PageDown};
const Step kCtrlEnd{Qt::Key_End, Qt::ControlModifier}, kCtrlHome{Qt::Key_Home, Qt::ControlModifier};
const Step kEnd{Qt::Key_End};
Step CharKey(char c) { return {0, Qt::NoModifier, c}; }

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CursorCase. Without it a failure would dump the raw bytes of the case.
void PrintTo(const CursorCase &c, std::ostream *os) { *os << c.name; }

}  // namespace

class CursorTable : public InputTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorTable, Moves) {
    const CursorCase &c = GetParam();
    // The height stays at 25 rows, which leaves 20 rows for the list; the expected numbers in the
    // table depend on that.
    Make(c.count, c.cols);
    auto apply = [&](const Step &s) {
        if (s.ch)
            Char(*view, s.ch);
        else
            Press(s.key, s.mods);
    };
    for (const Step &s : c.setup) apply(s);
    apply(c.key);
    EXPECT_EQ(view->Cursor(), c.cursor);
    EXPECT_EQ(view->Top(), c.top);
    // Whatever the case, the cursor must end up on the displayed page, between its first and last
    // entry.
    EXPECT_LE(view->Top(), view->Cursor());
    EXPECT_LE(view->Cursor(), view->Top() + view->PageLast());
}

// One column scrolls by rows: from 19, Down gives cursor 20 and top 1. Two columns turn whole
// pages of 40: from 39, Down gives cursor 40 and top 40. Left and Right move by 20, so 23 becomes
// 43, and a target past the end is cut to the last entry: 41 + 20 gives 49 of 50. The last page of
// 30 entries in one column starts at 30 - 20 = 10, while two columns keep multiples of 40. Page
// keys keep the row until the last page is showing, then go to the last entry.
INSTANTIATE_TEST_SUITE_P(
    Keys, CursorTable,
    ::testing::Values(CursorCase{"UpOnFirst", 5, 50, {}, kUp, 0, 0},
                      CursorCase{"DownOnLast", 3, 50, Times(Qt::Key_Down, 5), kDown, 2, 0},
                      CursorCase{"OneColumnScrollsOneRow", 30, 50, Times(Qt::Key_Down, 19), kDown, 20, 1},
                      CursorCase{"OneColumnUpScrollsBack", 30, 50, Times(Qt::Key_Down, 20) + Times(Qt::Key_Up, 19), kUp,
                                 0, 0},
                      CursorCase{"TwoColumnDownTurnsPage", 100, 80, Times(Qt::Key_Down, 39), kDown, 40, 40},
                      CursorCase{"TwoColumnUpTurnsBack", 100, 80, Times(Qt::Key_Down, 40), kUp, 39, 0},
                      CursorCase{"RightIntoRightColumn", 50, 80, Times(Qt::Key_Down, 3), kRight, 23, 0},
                      CursorCase{"RightFromRightColumnToNextPage", 50, 80, Times(Qt::Key_Down, 23), kRight, 43, 40},
                      CursorCase{"RightOnShortLastPage", 50, 80, {kPgDn, kDown}, kRight, 49, 40},
                      CursorCase{"LeftFromRightColumn", 50, 80, Times(Qt::Key_Down, 23), kLeft, 3, 0},
                      CursorCase{"LeftToPreviousPageRightColumn", 50, 80, {kPgDn, kDown, kDown, kDown}, kLeft, 23, 0},
                      CursorCase{"LeftOnFirstPage", 50, 80, Times(Qt::Key_Down, 3), kLeft, 0, 0},
                      CursorCase{"PgDnOneColumn", 60, 50, Times(Qt::Key_Down, 2), kPgDn, 22, 20},
                      CursorCase{"PgDnNearEndAlignsLastPage", 30, 50, {}, kPgDn, 10, 10},
                      CursorCase{"PgDnOnLastPage", 30, 50, {kPgDn}, kPgDn, 29, 10},
                      CursorCase{"PgUpOnFirstPage", 30, 50, Times(Qt::Key_Down, 5), kPgUp, 0, 0},
                      CursorCase{"PgUpKeepsRow", 60, 50, {kPgDn, kDown}, kPgUp, 1, 0},
                      CursorCase{"TwoColumnPgDnOnLastPage", 50, 80, {kPgDn}, kPgDn, 49, 40},
                      CursorCase{"TwoColumnPgDnClampsToLast", 50, 80, Times(Qt::Key_Down, 30), kPgDn, 49, 40},
                      CursorCase{"CtrlEndOnOnePageDoesNothing", 10, 50, {}, kCtrlEnd, 0, 0},
                      CursorCase{"GreaterOnOnePageGoesLast", 10, 50, {}, CharKey('>'), 9, 0},
                      CursorCase{"CtrlEndOneColumn", 30, 50, {}, kCtrlEnd, 29, 10},
                      CursorCase{"CtrlEndTwoColumns", 100, 80, {}, kCtrlEnd, 99, 80},
                      CursorCase{"GreaterTwoColumns", 100, 80, {}, CharKey('>'), 99, 80},
                      CursorCase{"EndWithoutCtrl", 30, 50, {}, kEnd, 0, 0},
                      CursorCase{"CtrlHome", 30, 50, {kCtrlEnd}, kCtrlHome, 0, 0},
                      CursorCase{"LessGoesFirst", 30, 50, {kCtrlEnd}, CharKey('<'), 0, 0},
                      CursorCase{"PeriodGoesPageEnd", 30, 50, Times(Qt::Key_Down, 5), CharKey('.'), 19, 0},
                      CursorCase{"CommaGoesPageTop", 30, 50, {kPgDn, kDown}, CharKey(','), 10, 10}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InputTest, TagKeys) {
    Make(5, 50);
    Press(Qt::Key_Up, Qt::ShiftModifier);  // first entry: toggles without moving
    EXPECT_TRUE(doc.IsTagged(0));
    EXPECT_EQ(view->TagCount(), 1);
    // The tag counter in the panel, right-aligned in four cells after the colon.
    EXPECT_EQ(Text(*view, 38, 2, 5), ":   1");
    Press(Qt::Key_Space);  // toggles back and moves down
    EXPECT_FALSE(doc.IsTagged(0));
    EXPECT_EQ(view->Cursor(), 1);
    Press(Qt::Key_Space, Qt::ShiftModifier);  // Shift+Space toggles twice
    EXPECT_FALSE(doc.IsTagged(1));
    EXPECT_EQ(view->Cursor(), 2);
    // Starts at entry 2, so five presses run past the end and the cursor stops at entry 4.
    Repeat(Qt::Key_Down, 5);
    Press(Qt::Key_Down, Qt::ShiftModifier);  // last entry: toggles without moving
    EXPECT_TRUE(doc.IsTagged(4));
    EXPECT_EQ(view->Cursor(), 4);
    Press(Qt::Key_Home);  // some tagged: clears all
    EXPECT_EQ(Tagged(), 0);
    EXPECT_EQ(view->TagCount(), 0);
    Press(Qt::Key_Home);  // none tagged: tags all
    EXPECT_EQ(Tagged(), 5);
    EXPECT_EQ(Text(*view, 38, 2, 5), ":   5");
    bool mark = false;  // the arrow bitmap in the tag colour
    // The mark is a bitmap and cannot be read as text, so the pixels of cells 1 and 2 are
    // searched. Screen row 6 is entry 2, away from the cursor on entry 4.
    for (int y = 6 * view->CellHeight(); y < 7 * view->CellHeight(); ++y)
        for (int x = view->CellWidth(); x < 3 * view->CellWidth(); ++x)
            mark = mark || view->GetCanvas().Pixel(x, y) == Rgb(*view, screen::kTagMark);
    EXPECT_TRUE(mark);
}

TEST_F(InputTest, EscAsksAndBackspaceExits) {
    CommandLog log({57665});
    Make(3);
    platform::ScriptedAnswerer answers;
    // The reply is queued before the key press, since the question is put while the key is being
    // handled.
    answers.Answer(platform::IDNO);
    Press(Qt::Key_Escape);
    Settle(*view);
    ASSERT_EQ(answers.Texts().size(), 1u);
    EXPECT_EQ(answers.Texts()[0], platform::Sjis("Tansu を終了しますか？"));
    EXPECT_EQ(answers.m_shown[0].flags & platform::MB_TYPEMASK, unsigned(platform::MB_YESNO));
    // Checked after Settle, so that a wrongly posted command would have had its chance to arrive.
    EXPECT_TRUE(log.ids.empty());
    answers.Answer(platform::IDYES);
    Press(Qt::Key_Escape);
    Settle(*view);
    EXPECT_EQ(log.ids, std::vector<unsigned>{57665});

    // Empty list: keys are ignored, Backspace exits without asking, Esc still asks.
    log.ids.clear();
    // The view does not learn of the new contents by itself; OnUpdate(1) has to follow the refill.
    // With no entries the cursor still reads 0, so 0 alone does not prove that an entry exists.
    FillDoc(doc, {});
    view->OnUpdate(1);
    Press(Qt::Key_Down);
    EXPECT_EQ(view->Cursor(), 0);
    Press(Qt::Key_Backspace);
    Settle(*view);
    EXPECT_EQ(log.ids, std::vector<unsigned>{57665});
    // Still the two questions from before, which shows that Backspace did not ask.
    EXPECT_EQ(answers.Texts().size(), 2u);
    answers.Answer(platform::IDNO);
    Press(Qt::Key_Escape);
    EXPECT_EQ(answers.Texts().size(), 3u);
}

TEST_F(InputTest, ClicksMoveAndTag) {
    Make(50, 80);  // two columns
    Click(CellPoint(10, 4 + 3));
    EXPECT_EQ(view->Cursor(), 3);
    EXPECT_EQ(Tagged(), 0);
    // The range runs from the cursor's old position to the clicked entry, both ends included,
    // hence four tags.
    Click(CellPoint(10, 4 + 6), Qt::LeftButton, Qt::ShiftModifier);  // range 3..6
    EXPECT_EQ(view->Cursor(), 6);
    EXPECT_EQ(Tagged(), 4);
    EXPECT_EQ(view->TagCount(), 4);
    // Ctrl adds a single entry and leaves the earlier range alone: 4 + 1 = 5 in the panel.
    Click(CellPoint(10, 4 + 1), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(doc.IsTagged(1));
    EXPECT_EQ(Text(*view, 38, 2, 5), ":   5");
    // Cell 45 is in the right column, which starts 20 entries later: 20 + 2 = 22.
    Click(CellPoint(45, 4 + 2));  // right column
    EXPECT_EQ(view->Cursor(), 22);
    // The entry under the cursor is drawn inverted, so its background has the normal text colour.
    EXPECT_EQ(Bg(*view, 42, 6), Rgb(*view, screen::kTextColorNrm));
    Press(Qt::Key_PageDown);
    // 22 + 40 is past the end and is cut to 49. The clicks below count from page top 40, so the
    // test stops here if the page did not turn.
    ASSERT_EQ(view->Cursor(), 49);
    Click(CellPoint(10, 4 + 5));
    EXPECT_EQ(view->Cursor(), 45);
    // Would be entry 40 + 15 = 55 of 50, so the click is ignored and the cursor is not pulled to
    // the last entry.
    Click(CellPoint(10, 4 + 15));  // below the last entry of the short page
    EXPECT_EQ(view->Cursor(), 45);
}

TEST_F(InputTest, KeyGuideAndDoubleClickPostCommands) {
    // Watches more commands than any one step expects, so a stray one breaks the exact comparisons
    // below.
    CommandLog log({32790, 32771, 32788, 32779, 32778, 32776, 32772, 57664, 57666});
    Make(3);
    // Seven cells are clicked but six commands are expected, in cell order, because cell 0 is F1.
    for (int i = 0; i < 7; ++i) Click(view->KeyRect(i).center());
    Settle(*view);
    // F1 does nothing on a left click.
    EXPECT_EQ(log.ids, (std::vector<unsigned>{32790, 32771, 32788, 32779, 32778, 32776}));
    log.ids.clear();
    // Row 5 is the second entry. The double click is sent alone, without the press and release
    // that come before it in real use.
    const QPoint p = CellPoint(10, 5);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, p, view->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(view.get(), &dbl);
    Settle(*view);
    EXPECT_EQ(log.ids, std::vector<unsigned>{32772});
    log.ids.clear();
    // A right click on F1 opens the about box.
    view->m_menuHook = [](QMenu *) { ADD_FAILURE() << "no menu on F1"; };
    Click(view->KeyRect(0).center(), Qt::RightButton);
    Settle(*view);
    EXPECT_EQ(log.ids, std::vector<unsigned>{57664});
}

TEST_F(InputTest, RightButtonMenus) {
    // Flattens a menu into its item texts, with a dash for a separator, so a whole menu can be
    // compared at once.
    auto texts = [](QMenu *m) {
        std::vector<std::string> out;
        for (QAction *a : m->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return out;
    };
    std::vector<std::string> shown, options;
    Make(3);
    // Takes down the menu's texts while the menu exists. The texts of a submenu go to options;
    // with several submenus the last one would win.
    view->m_menuHook = [&](QMenu *m) {
        shown = texts(m);
        for (QAction *a : m->actions())
            if (a->menu()) options = texts(a->menu());
    };
    Click(CellPoint(10, 4 + 2), Qt::RightButton);  // moves the cursor first
    EXPECT_EQ(view->Cursor(), 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"表示", "解凍...", "編集...", "関連付け実行", "ファイルのソート",
                                               "圧縮ファイルの削除", "自己解凍書庫の作成", "オプション",
                                               "一時ファイルの削除", "Tansuの終了"}));
    EXPECT_EQ(options,
              (std::vector<std::string>{"環境の設定", "アーカイバーの設定", "表示色の設定", "フォントの設定"}));
    // Cleared so that the list left by the right click cannot satisfy the count for the Menu key.
    shown.clear();
    Press(Qt::Key_Menu);
    EXPECT_EQ(shown.size(), 10u);
    FillDoc(doc, {});
    view->OnUpdate(1);
    Click(CellPoint(10, 6), Qt::RightButton);
    EXPECT_EQ(shown, (std::vector<std::string>{"開く", "-", "最近開いたファイル", "-", "オプション", "Tansuの終了"}));
    // The recent-file list takes the place of its item.
    view->m_recentFileNames = [] { return std::vector<std::string>{"C:\\a.lzh", platform::Sjis("T:\\ﾃ&ｽﾄ.lzh")}; };
    // The first two names get the digits 1 and 2 as mnemonics. An ampersand inside a file name is
    // doubled, since Qt would otherwise take it for a mnemonic and hide it.
    Click(CellPoint(10, 6), Qt::RightButton);
    EXPECT_EQ(shown, (std::vector<std::string>{"開く", "-", "&1 C:\\a.lzh", "&2 T:\\ﾃ&&ｽﾄ.lzh", "-", "オプション",
                                               "Tansuの終了"}));
}

TEST_F(InputTest, ThumbTracking) {
    Make(100, 50);  // one column of 20 rows
    QScrollBar *bar = view->VerticalScrollBar();
    // With the slider held down, Qt reports position changes as a drag, which is the path under
    // test.
    bar->setSliderDown(true);
    bar->setSliderPosition(50);  // forward, off the page
    view->PaintPending();
    EXPECT_EQ(view->Cursor(), 50);
    // Moving forward off the page puts the cursor on the bottom row: 50 - 19 = 31.
    EXPECT_EQ(view->Top(), 31);
    bar->setSliderPosition(45);  // on the page
    view->PaintPending();
    EXPECT_EQ(view->Cursor(), 45);
    EXPECT_EQ(view->Top(), 31);
    // 25 lies six entries above the top, so the cursor lands on the top row and most of the old
    // page remains visible.
    bar->setSliderPosition(25);  // back by less than a page: the list scrolls
    view->PaintPending();
    bar->setSliderDown(false);
    EXPECT_EQ(view->Cursor(), 25);
    EXPECT_EQ(view->Top(), 25);
    // First and last list rows, 25 and 25 + 19 = 44: both the rows that were uncovered and those
    // that were kept must show the right entries.
    EXPECT_EQ(Text(*view, 3, 4, 12), "FILE0025.TXT");
    EXPECT_EQ(Text(*view, 3, 23, 12), "FILE0044.TXT");
    // The highlight of the old cursor row must not be carried along by the scroll; row 4 alone is
    // inverted.
    for (int row = 5; row < 24; ++row) EXPECT_EQ(Bg(*view, 3, row), Rgb(*view, screen::kBackGround)) << row;
    EXPECT_EQ(Bg(*view, 3, 4), Rgb(*view, screen::kTextColorNrm));
    // Line steps act as the arrow keys.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->Cursor(), 26);
    // The bar's value is the cursor index, not the top of the page.
    EXPECT_EQ(bar->value(), 26);
}

TEST_F(InputTest, WheelOverTheListScrollsAsTheBarDoes) {
    // Positive notches go down the list, which Qt reports as a negative delta of 120 per notch.
    // The target must be fetched after Make, because Make replaces the view and its bar.
    auto wheel = [&](QWidget *target, int notches) {
        for (int i = 0; i < std::abs(notches); ++i) {
            const QPointF at(10, 100);
            QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches < 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &e);
        }
        view->PaintPending();
    };
    // Taken from the running system, so the expectations are multiples of it. With 3 lines, one
    // notch gives cursor 3, eleven give 33 with top 14, and two back give 27.
    const int lines = QApplication::wheelScrollLines();
    Make(100, 50);  // one column of 20 rows
    wheel(view.get(), 1);
    EXPECT_EQ(view->Cursor(), lines);
    EXPECT_EQ(view->Top(), 0);
    wheel(view.get(), 10);  // off the page: the list follows
    EXPECT_EQ(view->Cursor(), 11 * lines);
    EXPECT_EQ(view->Top(), 11 * lines - 19);
    char first[16];
    std::snprintf(first, sizeof first, "FILE%04d.TXT", view->Top());
    EXPECT_EQ(Text(*view, 3, 4, 12), first);
    wheel(view.get(), -2);
    // Kept for comparison with the second run, which starts from a new view.
    const int cursor = view->Cursor(), top = view->Top();
    EXPECT_EQ(cursor, 9 * lines);
    // The same notches over the bar itself go the same way.
    Make(100, 50);
    // Repeats the eleven notches over the list to reach the same position, so that just the two
    // notches back differ in their target.
    wheel(view.get(), 11);
    wheel(view->VerticalScrollBar(), -2);
    EXPECT_EQ(view->Cursor(), cursor);
    EXPECT_EQ(view->Top(), top);
    // A list that fits its page has no bar and does not move.
    Make(10, 50);
    wheel(view.get(), 3);
    EXPECT_EQ(view->Cursor(), 0);
}

TEST_F(InputTest, VeryLowWindowDrawsNothingOverThePanel) {
    Make(5);
    std::vector<std::string> panel;
    // The panel rows of a window of normal height serve as the reference for the low ones.
    for (int row = 0; row < 3; ++row) panel.push_back(view->GetCanvas().RowText(row));
    const int w = view->CellWidth(), h = view->CellHeight(), e = w / 6;
    const QRgb line = Rgb(*view, screen::kLineColor);
    CommandLog log({32790, 32771, 32788, 32779, 32778, 32776});
    for (int rows : {2, 3, 4, 5}) {
        Make(5, 80, rows);
        const platform::Canvas &c = view->GetCanvas();
        // A window of two rows has no row 2, hence the smaller of the two limits.
        for (int row = 1; row < std::min(rows, 3); ++row) EXPECT_EQ(c.RowText(row), panel[std::size_t(row)]) << rows;
        // The key guide only below the panel's lower line, and its cells only where it is drawn.
        const bool guide = rows >= 5;
        // The F10 label must appear on the bottom row when the guide is drawn and nowhere
        // otherwise.
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(c.RowText(row).find("F10") != std::string::npos, guide && row == rows - 1) << rows << " " << row;
        // An empty rectangle means that the cell cannot be hit by a click either.
        EXPECT_EQ(view->KeyRect(2).isEmpty(), !guide) << rows;
        if (!guide) {
            // No frame edge runs through the second panel row.
            EXPECT_NE(c.Pixel(2 * w, 2 * h + h / 2 + e), line) << rows;
            EXPECT_NE(c.Pixel(2 * w, 2 * h + h / 2 - e), line) << rows;
            Click(CellPoint(22, rows - 1));  // where the F6 cell would be
        }
    }
    Settle(*view);
    // One log spans all four heights, so a click on an undrawn guide at any of them would show up
    // here.
    EXPECT_TRUE(log.ids.empty());
}

TEST_F(InputTest, ViewerWindowTakesTheKeys) {
    // Records the key and does not pass it to the base class, so what arrives here is exactly what
    // the view handed on.
    struct Viewer : QWidget {
        std::vector<int> keys;
        void keyPressEvent(QKeyEvent *e) override { keys.push_back(e->key()); }
    } viewer;
    viewer.show();
    Make(10);
    // Started so that the test can see it halt while a viewer is set and resume when the viewer is
    // taken away.
    view->StartClock();
    view->SetViewerWindow(&viewer);
    EXPECT_FALSE(view->IsClockRunning());
    EXPECT_FALSE(view->CanActOnList());
    // Sent to the view, not to the viewer: the view has to forward it and leave its own cursor
    // alone.
    Press(Qt::Key_Down);
    EXPECT_EQ(viewer.keys, std::vector<int>{Qt::Key_Down});
    EXPECT_EQ(view->Cursor(), 0);
    // Also needed for lifetime: viewer is a local and is destroyed before the fixture's view,
    // which must not keep pointing to it.
    view->SetViewerWindow(nullptr);
    EXPECT_TRUE(view->IsClockRunning());
    Press(Qt::Key_Down);
    EXPECT_EQ(view->Cursor(), 1);
    view->StopClock();
}
