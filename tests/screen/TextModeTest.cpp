// The main screen's in-place text mode on members of real LZH archives: the cells it paints,
// its keys, clicks, dialogs and the editor it starts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "CommandTestUtil.h"
#include "ScreenFixture.h"
#include "archive/MemberTextBuffer.h"
#include "dialogs/CDlgFindMain.h"
#include "dialogs/CDlgGotoLine.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/MessageBox.h"
#include "platform/qt/Commands.h"
#include "platform/qt/QtPlatform.h"
#include "settings/AppSettings.h"

using namespace screen_test;
using platform::Sjis;
namespace fs = std::filesystem;

namespace {

int IndexOf(CTansuDoc &doc, const std::string &name) {
    for (int i = 0; i < doc.GetCount(); ++i)
        if (platform::EqualNoCase(doc.GetFullName(i), name)) return i;
    return -1;
}

void MoveTo(CTansuView &view, int index) {
    while (view.Cursor() > index) Press(view, Qt::Key_Up);
    while (view.Cursor() < index) Press(view, Qt::Key_Down);
}

void Click(CTansuView &view, QPoint p) {
    QMouseEvent press(QEvent::MouseButtonPress, p, view.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, view.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
    Settle(view);
}

// Text row r of the screen (row 0 is the first text row), trailing blanks removed.
std::string Row(const CTansuView &view, int r, int cols = 80) {
    std::string s = Text(view, 0, 1 + r, cols);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Whether the cell shows pixels of the colour (a return mark, the marker's dots).
bool CellHasColor(const CTansuView &view, int col, int row, int colorIndex) {
    const QRgb want = Rgb(view, colorIndex);
    const int w = view.CellWidth(), h = view.CellHeight();
    for (int y = row * h; y < (row + 1) * h; ++y)
        for (int x = col * w; x < (col + 1) * w; ++x)
            if ((view.GetCanvas().Pixel(x, y) & 0xFFFFFF) == want) return true;
    return false;
}

std::string ReadFile(const std::string &native) {
    std::ifstream in(native, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Settings {
    int marginMode = 1, rightMargin = 20, tabColumn = 8, dispCrCode = 1, underLine = 0;
};

// An archive of the given members (name, bytes), the main window on it, text mode settings.
struct TextScreen {
    TextScreen(const std::vector<std::pair<std::string, std::string>> &members, Settings o = Settings()) {
        AppSettings &s = AppSettings::Global();
        s.UseYomite = 0;
        s.PagerEnabled = 1;
        s.MarginMode = o.marginMode;
        s.RightMargin = o.rightMargin;
        s.TabColumn = o.tabColumn;
        s.DispCrCode = o.dispCrCode;
        s.UnderLine = o.underLine;
        s.ActEditKey = 1;
        s.m_searchHistory.clear();
        // Colours of their own, so that pixels tell the marks and the marker from the text.
        ColorScheme colors = s.GetColors();
        colors.CrEofMark = 0x0000FE;
        colors.UnderLine = 0x00FE00;
        s.SetColors(colors);
        std::vector<std::string> names;
        for (const auto &m : members) {
            folder.Write(m.first, m.second);
            names.push_back(m.first);
        }
        window = std::make_unique<Window>(folder.Build("t.lzh", "lzh", names));
    }
    CTansuView &View() { return window->View(); }
    CTansuDoc &Doc() { return window->doc; }
    // Shows a member in text mode (View command).
    void Show(const std::string &member) {
        MoveTo(View(), IndexOf(Doc(), member));
        Press(View(), Qt::Key_V);
    }
    ArchiveFolder folder;
    std::unique_ptr<Window> window;
};

std::string Lines(int from, int to) {
    std::string s;
    char line[32];
    for (int i = from; i < to; ++i) {
        std::snprintf(line, sizeof line, "line %06d\r\n", i);
        s += line;
    }
    return s;
}

// Runs an action once, at the first moment the view is loading a text.
struct WhileLoading {
    WhileLoading(CTansuView &view, std::function<void()> action) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &view, action] {
            if (!view.IsTextLoading()) return;
            timer.stop();
            ran = true;
            action();
        });
        timer.start();
    }
    QTimer timer;
    bool ran = false;
};

MemberTextBuffer &TextBufferOf(CTansuDoc &doc) { return dynamic_cast<MemberTextBuffer &>(doc.GetMemberBuffer()); }

}  // namespace

TEST(TextMode, RowsAsComposed) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    const std::string text = std::string("abc\x07"
                                         "d\r\n"
                                         "\x81"
                                         "1 \r\n") +
                             std::string(17, 'a') + "\tbc\r\n" + std::string(25, 'x') + "\r\n" + Sjis("日本語\tです") +
                             "\r\n" + "\x1A" + "rest";
    platform::ScriptedAnswerer boxes;
    TextScreen t({{"t.txt", text}});
    ASSERT_TRUE(t.window->opened);
    CTansuView &view = t.View();
    t.Show("t.txt");
    ASSERT_TRUE(view.IsTextMode());
    const std::string title = platform::Cp932ToUtf8(Sjis(" 圧縮ファイルの表示  [t.txt] "));
    EXPECT_EQ(Text(view, 2, 0, 29), title);
    struct Case {
        int row;
        std::string cells;  // UTF-8
        int mark;           // cell of the return mark, -1 when none
    } cases[] = {
        {0, "abc^Gd", 6},               // control byte as a caret sign, length 6
        {1, " 1", 3},                   // the lone lead byte is blank
        {2, std::string(17, 'a'), -1},  // the tab crossed the edge: no break here
        {3, "    bc", 6},               // continued after the tab's blank cells
        {4, std::string(20, 'x'), -1},  // wrapped: no return mark
        {5, "xxxxx", 5},                //
        {6, "日本語  です", 12},        // a tab between double-byte characters
        {7, "[EOF]", -2},               // the end-of-file byte alone
        {8, "rest", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(Row(view, c.row), c.cells);
        if (c.mark == -2) {
            EXPECT_EQ(Fg(view, 0, 1 + c.row), Rgb(view, screen::kCrEofMark));
            continue;
        }
        for (int col = 0; col < 24; ++col)
            EXPECT_EQ(CellHasColor(view, col, 1 + c.row, screen::kCrEofMark),
                      c.mark >= 0 && (col == c.mark || col == c.mark + 1))
                << col;
    }
    // The CR LF cells of the first line are blank under the mark.
    EXPECT_EQ(Text(view, 6, 1, 2).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(view.ItemCount(), 9);
    EXPECT_EQ(Text(view, 63, 0, 15), " 8     1/    9 ");
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TextMode, EnteringLeavingAndTheTitles) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    platform::ScriptedAnswerer boxes;
    TextScreen t({{"docs/readme_first_of_all.txt", "read me\r\n"},
                  {"abcdefghi.txt", "thirteen\r\n"},
                  {"empty.txt", ""},
                  {"more.txt", Lines(0, 3)}});
    ASSERT_TRUE(t.window->opened);
    CTansuView &view = t.View();
    struct Case {
        const char *member, *title;
    } cases[] = {{"docs\\readme_first_of_all.txt", " 圧縮ファイルの表示  [readme_firs..] "},
                 {"abcdefghi.txt", " 圧縮ファイルの表示  [abcdefghi.txt] "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.member);
        const int entry = IndexOf(t.Doc(), c.member);
        ASSERT_GE(entry, 0);
        t.Show(c.member);
        ASSERT_TRUE(view.IsTextMode());
        const std::string title = platform::Cp932ToUtf8(Sjis(c.title));
        EXPECT_EQ(Text(view, 2, 0, int(Sjis(c.title).size())), title);
        EXPECT_EQ(Row(view, 23), platform::Cp932ToUtf8(Sjis("                 Esc:終了  PgUp:前頁  PgDn:次頁  "
                                                            "Home:先頭  End:最後  F1:ﾍﾙﾌﾟ")));
        // View again leaves it, with the list's cursor where it was.
        Press(view, Qt::Key_V);
        EXPECT_FALSE(view.IsTextMode());
        EXPECT_EQ(view.Cursor(), entry);
        EXPECT_EQ(view.ItemCount(), 4);
        EXPECT_EQ(view.HeaderRows(), 4);
        EXPECT_EQ(TextBufferOf(t.Doc()).DataSize(), 0u);
    }
    // Esc leaves too.
    t.Show("more.txt");
    ASSERT_TRUE(view.IsTextMode());
    Press(view, Qt::Key_Escape);
    EXPECT_FALSE(view.IsTextMode());
    EXPECT_TRUE(boxes.Texts().empty());
    // A member of size 0 is never shown.
    t.Show("empty.txt");
    EXPECT_FALSE(view.IsTextMode());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{Sjis("指定されたファイルは空です")});
    EXPECT_FALSE(view.IsKeyRectInverted(2));
}

TEST(TextMode, PagingTheMarkerAndTheHexDump) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    Settings o;
    o.underLine = 1;
    TextScreen t({{"n.txt", Lines(0, 100)}}, o);
    ASSERT_TRUE(t.window->opened);
    CTansuView &view = t.View();
    t.Show("n.txt");
    ASSERT_TRUE(view.IsTextMode());
    // 25 rows: the title, 23 text rows, the key guide.
    ASSERT_EQ(view.LastRow(), 22);
    const int P = view.PageLast() + 1;
    EXPECT_EQ(Row(view, 0), "line 000000");
    EXPECT_EQ(Row(view, 22), "line 000022");
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int top;
    } steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, P},
        {Qt::Key_Down, Qt::NoModifier, P + 1},
        {Qt::Key_Up, Qt::NoModifier, P},
        {Qt::Key_Right, Qt::NoModifier, 2 * P},
        {Qt::Key_End, Qt::NoModifier, 100 - P},
        {Qt::Key_PageDown, Qt::NoModifier, 100 - P},
        {Qt::Key_Down, Qt::NoModifier, 100 - P},
        {Qt::Key_PageUp, Qt::NoModifier, 100 - 2 * P},
        {Qt::Key_Left, Qt::NoModifier, 100 - 3 * P},
        {Qt::Key_Home, Qt::NoModifier, 0},
        {Qt::Key_Up, Qt::NoModifier, 0},
    };
    for (const Step &s : steps) {
        Press(view, s.key, s.mods);
        SCOPED_TRACE(s.key);
        EXPECT_EQ(view.Top(), s.top);
        char first[32], last[32];
        std::snprintf(first, sizeof first, "line %06d", s.top);
        std::snprintf(last, sizeof last, "line %06d", s.top + 22);
        EXPECT_EQ(Row(view, 0), first);
        EXPECT_EQ(Row(view, 22), last);
        EXPECT_EQ(view.VerticalScrollBar()->value(), s.top);
    }
    // The marker: Ctrl+Up from the first row wraps to the last, Ctrl+Down on the last to the first.
    const int h = view.CellHeight();
    auto markerRow = [&] {
        for (int r = 0; r <= view.LastRow(); ++r)
            if ((view.GetCanvas().Pixel(0, (r + 2) * h - 1) & 0xFFFFFF) == Rgb(view, screen::kUnderLine) ||
                (view.GetCanvas().Pixel(1, (r + 2) * h - 1) & 0xFFFFFF) == Rgb(view, screen::kUnderLine))
                return r;
        return -1;
    };
    EXPECT_EQ(markerRow(), 0);
    Press(view, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(view.TextState().underlineRow, 22);
    EXPECT_EQ(markerRow(), 22);
    EXPECT_EQ(Text(view, 63, 0, 15), " 8    23/  100 ");
    Press(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view.TextState().underlineRow, 0);
    EXPECT_EQ(markerRow(), 0);
    // Tab shows the hex dump from its top, and Tab again the text from its top.
    Press(view, Qt::Key_PageDown);
    Press(view, Qt::Key_Tab);
    EXPECT_EQ(view.Top(), 0);
    EXPECT_EQ(view.ItemCount(), (100 * 13 + 15) / 16);
    EXPECT_EQ(Row(view, 0).substr(0, 20), "00000000  6C 69 6E 6");
    Press(view, Qt::Key_PageDown);
    Press(view, Qt::Key_Tab);
    EXPECT_EQ(view.Top(), 0);
    EXPECT_EQ(view.ItemCount(), 100);
    EXPECT_EQ(Row(view, 0), "line 000000");
    // Key-guide cells press their keys.
    Click(view, view.KeyRect(2).center());
    EXPECT_EQ(view.Top(), P);
    Click(view, view.KeyRect(3).center());
    EXPECT_EQ(view.Top(), 0);
    EXPECT_FALSE(view.IsKeyRectInverted(3));
    Click(view, view.KeyRect(0).center());
    EXPECT_FALSE(view.IsTextMode());
}

TEST(TextMode, FindSearchAndGoToLine) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    std::string text = Lines(0, 30);
    text += "Abc..abc\r\n";  // line 31
    text += Lines(31, 60);
    text += "abc at the start\r\n";  // line 61
    text += Lines(61, 80);
    platform::ScriptedAnswerer boxes;
    DialogAnswers dialogs;
    TextScreen t({{"s.txt", text}});
    ASSERT_TRUE(t.window->opened);
    CTansuView &view = t.View();
    t.Show("s.txt");
    ASSERT_TRUE(view.IsTextMode());
    const int count = view.ItemCount();
    ASSERT_EQ(count, 80);
    auto current = [&] { return view.Top() + view.TextState().underlineRow; };

    // Without a history, search down opens the find dialog; its text goes to the history.
    dialogs.Expect<CDlgFindMain>([](CDlgFindMain &d) {
        d.findChild<QComboBox *>()->setCurrentText(QStringLiteral("abc"));
        ClickOk(d);
    });
    Press(view, Qt::Key_L);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(AppSettings::Global().m_searchHistory, std::vector<std::string>{"abc"});
    // Case-sensitive: the first match is the second "abc" of line 31, on the marker's middle row.
    EXPECT_EQ(view.TextState().lastMatchLine, 30);
    EXPECT_EQ(view.TextState().lastMatchColumn, 5);
    EXPECT_EQ(current(), 30);
    EXPECT_EQ(view.TextState().underlineRow, view.LastRow() / 2);
    EXPECT_TRUE(view.TextState().underlineOn);
    // The match is shown inverted: its cells' corners take the inverse of the background.
    const QRgb inverse = ~Rgb(view, screen::kBackGround) & 0xFFFFFF;
    const int y = (view.TextState().underlineRow + 1) * view.CellHeight();
    for (int col = 3; col < 10; ++col)
        EXPECT_EQ((view.GetCanvas().Pixel(col * view.CellWidth(), y) & 0xFFFFFF) == inverse, col >= 5 && col < 8)
            << col;
    // Down again: line 61 at column 0; then up from a column-0 match goes back to line 31.
    Press(view, Qt::Key_L);
    EXPECT_EQ(view.TextState().lastMatchLine, 60);
    EXPECT_EQ(view.TextState().lastMatchColumn, 0);
    Press(view, Qt::Key_H);
    EXPECT_EQ(view.TextState().lastMatchLine, 30);
    EXPECT_EQ(view.TextState().lastMatchColumn, 5);
    // Ignoring case, down twice on one line finds both of its matches.
    dialogs.Expect<CDlgFindMain>([](CDlgFindMain &d) {
        d.findChild<QCheckBox *>()->setChecked(false);
        ClickOk(d);
    });
    Press(view, Qt::Key_B);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(view.TextState().lastMatchLine, 60);  // down from the "abc" at column 5
    Press(view, Qt::Key_H);
    EXPECT_EQ(view.TextState().lastMatchLine, 30);
    EXPECT_EQ(view.TextState().lastMatchColumn, 5);
    Press(view, Qt::Key_H);
    EXPECT_EQ(view.TextState().lastMatchColumn, 0);  // "Abc" now matches
    Press(view, Qt::Key_L);
    EXPECT_EQ(view.TextState().lastMatchLine, 30);
    EXPECT_EQ(view.TextState().lastMatchColumn, 5);
    // No further match upward: a beep, nothing moves.
    const int top = view.Top();
    Press(view, Qt::Key_H);
    Press(view, Qt::Key_H);
    EXPECT_EQ(view.TextState().lastMatchColumn, 0);
    EXPECT_EQ(view.Top(), top);

    // Go to line: a number past the end shows the last line at the marker.
    auto goTo = [&](const char *number) {
        dialogs.Expect<CDlgGotoLine>([number](CDlgGotoLine &d) {
            d.findChild<QLineEdit *>()->setText(QString::fromLatin1(number));
            ClickOk(d);
        });
        Press(view, Qt::Key_J);
        EXPECT_TRUE(dialogs.Done());
    };
    goTo("99999");
    EXPECT_EQ(current(), count - 1);
    EXPECT_EQ(view.Top(), count - view.LastRow() - 1);
    EXPECT_EQ(Row(view, view.TextState().underlineRow), "line 000079");
    EXPECT_EQ(Text(view, 63, 0, 15), " 8    80/   80 ");
    goTo("10");
    EXPECT_EQ(current(), 9);
    EXPECT_EQ(Row(view, view.TextState().underlineRow), "line 000009");
    goTo("-5");
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(view.Top(), 0);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST(TextMode, ResizingSplitsAgainAtTheNewWidth) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    Settings o;
    o.marginMode = 0;
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::string(100, char('a' + i % 26)) + "\r\n";
    TextScreen t({{"w.txt", text}}, o);
    ASSERT_TRUE(t.window->opened);
    CTansuView &view = t.View();
    t.Show("w.txt");
    ASSERT_TRUE(view.IsTextMode());
    AppSettings &s = AppSettings::Global();
    const int w = view.CellWidth();
    // The margin leaves room for the scroll bar, which the text needs.
    const int margin = (view.ClientRect().width()) / w;
    EXPECT_EQ(s.RightMargin, margin);
    EXPECT_EQ(Row(view, 0), std::string(std::size_t(margin), 'a'));
    EXPECT_EQ(Row(view, 1), std::string(std::size_t(100 - margin), 'a'));
    Press(view, Qt::Key_PageDown);
    ASSERT_GT(view.Top(), 0);
    t.window->frame->resize(t.window->frame->size() - QSize(20 * w, 0));
    QApplication::processEvents();
    Settle(view);
    const int narrower = view.ClientRect().width() / w;
    ASSERT_LT(narrower, margin);
    EXPECT_EQ(s.RightMargin, narrower);
    EXPECT_EQ(view.Top(), 0);
    EXPECT_EQ(Row(view, 0), std::string(std::size_t(narrower), 'a'));
    EXPECT_EQ(Row(view, 1), std::string(std::size_t(100 - narrower), 'a'));
    EXPECT_EQ(view.ItemCount(), 80);
}

TEST(TextMode, EveryLineOfALongMember) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    TextScreen t({{"big.txt", Lines(0, 200000)}, {"small.txt", "small\r\n"}});
    ASSERT_TRUE(t.window->opened);
    CTansuView &view = t.View();
    t.Show("big.txt");
    ASSERT_TRUE(view.IsTextMode());
    EXPECT_EQ(view.ItemCount(), 200000);
    Press(view, Qt::Key_End);
    EXPECT_EQ(Row(view, 22), "line 199999");
    EXPECT_EQ(Row(view, 0), "line 199977");
    for (int i = 0; i < 3; ++i) Press(view, Qt::Key_PageUp);
    for (int i = 0; i < 5; ++i) Press(view, Qt::Key_PageDown);
    EXPECT_EQ(Row(view, 22), "line 199999");
    EXPECT_EQ(view.VerticalScrollBar()->maximum(), 200000 - 23);
    EXPECT_EQ(view.VerticalScrollBar()->value(), 200000 - 23);
    Press(view, Qt::Key_Escape);

    // A View command that arrives while the member loads cancels the load: back in the list.
    const int small = IndexOf(t.Doc(), "small.txt");
    MoveTo(view, IndexOf(t.Doc(), "big.txt"));
    WhileLoading viewing(view, [] { platform::qt::CommandRouter::Main().Post(32771); });
    Press(view, Qt::Key_V);
    EXPECT_TRUE(viewing.ran);
    EXPECT_FALSE(view.IsTextMode());
    EXPECT_EQ(view.ItemCount(), 2);
    EXPECT_EQ(view.HeaderRows(), 4);
    EXPECT_EQ(TextBufferOf(t.Doc()).DataSize(), 0u);
    // The next member shows as usual.
    MoveTo(view, small);
    Press(view, Qt::Key_V);
    ASSERT_TRUE(view.IsTextMode());
    EXPECT_EQ(Row(view, 0), "small");
    Press(view, Qt::Key_Escape);

    // Closing the window while the member loads cancels the load.
    MoveTo(view, IndexOf(t.Doc(), "big.txt"));
    WhileLoading closing(view, [&t] { t.window->frame->close(); });
    Press(view, Qt::Key_V);
    EXPECT_TRUE(closing.ran);
    EXPECT_FALSE(view.IsTextMode());
    EXPECT_EQ(TextBufferOf(t.Doc()).DataSize(), 0u);
}

TEST(TextMode, EditorAtTheSourceLineAndTheMenu) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    // Line 2 wraps into three display lines; the marker on the third is still source line 2.
    const std::string text = "one\r\n" + std::string(50, 'x') + "\r\nthree\r\n";
    TextScreen t({{"e.txt", text}});
    ASSERT_TRUE(t.window->opened);
    CTansuView &view = t.View();
    const std::string editor = t.folder.Native() + "/editor.sh";
    std::ofstream(editor) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << editor << ".tmp' && mv '" << editor << ".tmp' '"
                          << editor << ".args'\n";
    chmod(editor.c_str(), 0755);
    AppSettings &s = AppSettings::Global();
    s.m_toolPaths[0] = platform::ToDosPath(editor).value_or("");
    s.JumpOption = "+";
    t.Show("e.txt");
    ASSERT_TRUE(view.IsTextMode());
    EXPECT_EQ(view.ItemCount(), 5);

    // The right-button menu of text mode.
    std::vector<std::string> items;
    view.m_menuHook = [&](QMenu *menu) {
        for (QAction *a : menu->actions())
            items.push_back(a->isSeparator() ? "-" : a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
        items.pop_back();  // the exit command (the application's)
    };
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(40, 40), view.mapToGlobal(QPointF(40, 40)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &right);
    EXPECT_EQ(items, (std::vector<std::string>{"テキスト表示の終了", "文字列の検索...", "上方向検索", "下方向検索",
                                               "指定行移動...", "エディターの起動", "-"}));
    view.m_menuHook = nullptr;

    for (int i = 0; i < 3; ++i) Press(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view.TextState().underlineRow, 3);
    s.ActEditKey = 0;  // Enter starts the editor
    Press(view, Qt::Key_Return);
    EXPECT_FALSE(view.IsTextMode());
    QElapsedTimer timer;
    timer.start();
    while (!fs::exists(editor + ".args") && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::istringstream args(ReadFile(editor + ".args"));
    std::string jump, file;
    std::getline(args, jump);
    std::getline(args, file);
    EXPECT_EQ(jump, "+2");
    EXPECT_EQ(ReadFile(file), text);
    s.m_toolPaths[0].clear();
}

TEST(TextMode, ShiftArrowsScrollWhileHeldAndTheThumbDrags) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    Settings o;
    o.underLine = 1;
    TextScreen t({{"n.txt", Lines(0, 100)}}, o);
    ASSERT_TRUE(t.window->opened);
    CTansuView &view = t.View();
    t.Show("n.txt");
    ASSERT_TRUE(view.IsTextMode());
    // Shift+Down held until its release arrives: the text scrolls line by line, then steps once more.
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::ShiftModifier));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &down);
    Settle(view);
    const int top = view.Top();
    EXPECT_GE(top, 2);
    char first[32];
    std::snprintf(first, sizeof first, "line %06d", top);
    EXPECT_EQ(Row(view, 0), first);
    std::snprintf(first, sizeof first, "line %06d", top + 22);
    EXPECT_EQ(Row(view, 22), first);
    // Held without a release it runs to the end of the text and stops there.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    QTimer::singleShot(2000, &view, [&view] {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::ShiftModifier);
        QApplication::sendEvent(&view, &release);
    });
    QApplication::sendEvent(&view, &held);
    Settle(view);
    EXPECT_EQ(view.Top(), 100 - 23);
    EXPECT_EQ(Row(view, 22), "line 000099");
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Up, Qt::ShiftModifier));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &up);
    Settle(view);
    EXPECT_LE(view.Top(), 100 - 23 - 2);
    std::snprintf(first, sizeof first, "line %06d", view.Top());
    EXPECT_EQ(Row(view, 0), first);

    // Dragging the thumb by a few lines scrolls; by a page or more it repaints.
    QScrollBar *bar = view.VerticalScrollBar();
    for (int p : {10, 13, 40, 38}) {
        SCOPED_TRACE(p);
        bar->setSliderDown(true);
        bar->setSliderPosition(p);
        Settle(view);
        EXPECT_EQ(view.Top(), p);
        std::snprintf(first, sizeof first, "line %06d", p);
        EXPECT_EQ(Row(view, 0), first);
        std::snprintf(first, sizeof first, "line %06d", p + 22);
        EXPECT_EQ(Row(view, 22), first);
        bar->setSliderDown(false);
        Settle(view);
        EXPECT_TRUE(view.TextState().underlineOn);
    }
}

TEST(TextMode, AZipMemberThroughItsLibrary) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    AppSettings::Global().UseYomite = 0;
    ArchiveFolder f;
    f.Write("zdir/zipped_member_name.txt", "first\r\nsecond\r\n");
    Window w(f.Build("z.zip", "zip", {"zdir/zipped_member_name.txt"}));
    ASSERT_TRUE(w.opened);
    CTansuView &view = w.View();
    Press(view, Qt::Key_F6);
    ASSERT_TRUE(view.IsTextMode());
    EXPECT_EQ(Row(view, 0), "first");
    EXPECT_EQ(Row(view, 1), "second");
    EXPECT_EQ(Text(view, 2, 0, 37), platform::Cp932ToUtf8(Sjis(" 圧縮ファイルの表示  [zipped_memb..] ")));
    Press(view, Qt::Key_F6);
    EXPECT_FALSE(view.IsTextMode());
}
