// Selection, sorting and the column layout through the main window's keys, menus and dialogs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include "CommandTestUtil.h"
#include "ScreenFixture.h"
#include "dialogs/CDlgColors.h"
#include "dialogs/CDlgFixedFont.h"
#include "dialogs/CDlgSelectWild.h"
#include "dialogs/CDlgSort.h"
#include "dialogs/CPageCustStyle.h"
#include "dialogs/CPropertySheet.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "screen/Headless.h"
#include "settings/AppSettings.h"

using namespace screen_test;

namespace {

std::vector<std::string> Tagged(CTansuDoc &doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.GetCount(); ++i)
        if (doc.IsTagged(i)) out.push_back(doc.GetFullName(i));
    return out;
}

std::vector<std::string> Order(CTansuDoc &doc) {
    std::vector<std::string> out;
    for (int i = 0; i < doc.GetCount(); ++i) out.push_back(doc.GetFullName(i));
    return out;
}

std::vector<Member> Members(const std::vector<std::string> &names) {
    std::vector<Member> out;
    for (const std::string &n : names) out.push_back({n});
    return out;
}

void SelectByPattern(Window &w, DialogAnswers &dialogs, const std::string &pattern, std::string *prefill = nullptr) {
    dialogs.Expect<CDlgSelectWild>([&](CDlgSelectWild &d) {
        auto *edit = d.Control<QLineEdit>(CDlgSelectWild::IDC_WILDCARD);
        if (prefill) *prefill = edit->text().toStdString();
        edit->setText(QString::fromStdString(pattern));
        ClickOk(d);
    });
    Press(w.View(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.Done());
}

}  // namespace

TEST(ViewSelection, WildcardPatternsTagByTheByteRule) {
    const std::vector<std::string> names = {"README.TXT", "a.b", "README", "A.T",         ".TXT",
                                            "ABC",        "AB",  "ABCD",   "src\\main.c", "doc/notes.txt"};
    struct Case {
        const char *pattern;
        std::vector<std::string> tagged;
    } cases[] = {
        {"*.*", {"README.TXT", "a.b", "A.T", "src\\main.c", "doc/notes.txt"}},  // the star needs a byte
        {"*.TXT", {"README.TXT", "A.T", "doc/notes.txt"}},                      // the name may end before the pattern
        {"A?C", {"ABC", "AB"}},
        {"*.C", {"src\\main.c"}},  // case-insensitive, on the base name
        {"readme", {"README"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        Window w;
        FillDoc(w.doc, Members(names));
        w.View().OnUpdate(0);
        DialogAnswers dialogs;
        std::string prefill;
        SelectByPattern(w, dialogs, c.pattern, &prefill);
        EXPECT_EQ(prefill, "*.*");
        EXPECT_EQ(Tagged(w.doc), c.tagged);
        EXPECT_EQ(w.View().TagCount(), int(c.tagged.size()));
        char shown[8];
        std::snprintf(shown, sizeof shown, ":%4zu", c.tagged.size());
        EXPECT_EQ(Text(w.View(), 38, 2, 5), shown);
        // The same pattern again: offered as stored, and it adds nothing.
        SelectByPattern(w, dialogs, c.pattern, &prefill);
        EXPECT_EQ(prefill, c.pattern);
        EXPECT_EQ(w.View().TagCount(), int(c.tagged.size()));
        EXPECT_EQ(w.View().SelectionPattern(), c.pattern);
    }
}

TEST(ViewSelection, InvertingTwiceRestoresTagsAndCount) {
    Window w;
    FillDoc(w.doc, {{"A.TXT", 1, true}, {"B.TXT"}, {"C.TXT", 1, true}, {"D.TXT"}, {"E.TXT"}});
    w.View().OnUpdate(0);
    Press(w.View(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Tagged(w.doc), (std::vector<std::string>{"B.TXT", "D.TXT", "E.TXT"}));
    EXPECT_EQ(w.View().TagCount(), 3);
    Press(w.View(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Tagged(w.doc), (std::vector<std::string>{"A.TXT", "C.TXT"}));
    EXPECT_EQ(Text(w.View(), 38, 2, 5), ":   2");
}

TEST(ViewSelection, SortDialogOrdersTheListAndKeepsTheTagCount) {
    Window w;
    FillDoc(w.doc, Members({"b.txt", "a.tar.gz", "c.doc", "z.aaa", "a.txt", "b.gz", "c.tar"}));
    // Equal dates except z.aaa (earlier) and the archives (later).
    const int64_t base = w.doc.GetEntry(0).CalendarTime();
    w.doc.GetEntry(3).SetDateTime(base - 86400);
    for (int i : {1, 5, 6}) w.doc.GetEntry(i).SetDateTime(base + 86400);
    w.doc.GetEntry(4).m_tagged = w.doc.GetEntry(6).m_tagged = true;
    w.View().OnUpdate(0);
    DialogAnswers dialogs;
    struct Case {
        int keyButton, directionButton;
        std::vector<std::string> order;
    } cases[] = {
        // Date ties fall back to the extension, then the name.
        {CDlgSort::IDC_SORT_DATE,
         CDlgSort::IDC_SORT_ASCEND,
         {"z.aaa", "c.doc", "a.txt", "b.txt", "b.gz", "c.tar", "a.tar.gz"}},
        // The extension runs from the first dot of the base name: a.tar.gz has .tar.gz.
        {CDlgSort::IDC_SORT_EXT,
         CDlgSort::IDC_SORT_DESCEND,
         {"b.txt", "a.txt", "a.tar.gz", "c.tar", "b.gz", "c.doc", "z.aaa"}},
        {CDlgSort::IDC_SORT_NAME,
         CDlgSort::IDC_SORT_ASCEND,
         {"a.tar.gz", "a.txt", "b.gz", "b.txt", "c.doc", "c.tar", "z.aaa"}},
        // No sort after several: the archive's order again.
        {CDlgSort::IDC_SORT_NONE, 0, {"b.txt", "a.tar.gz", "c.doc", "z.aaa", "a.txt", "b.gz", "c.tar"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyButton);
        dialogs.Expect<CDlgSort>([&](CDlgSort &d) {
            d.Control<QPushButton>(c.keyButton)->click();
            if (c.directionButton) d.Control<QPushButton>(c.directionButton)->click();
        });
        Press(w.View(), Qt::Key_S);
        EXPECT_TRUE(dialogs.Done());
        EXPECT_EQ(Order(w.doc), c.order);
        EXPECT_EQ(w.View().TagCount(), 2);
        EXPECT_EQ(Text(w.View(), 38, 2, 5), ":   2");
        EXPECT_EQ(w.View().Cursor(), 0);
    }
}

TEST(ViewSelection, ColumnSwitchesKeepTheCursorEntryShown) {
    Window w;
    FillDoc(w.doc, Numbered(120));
    w.View().OnUpdate(0);
    CTansuView &view = w.View();
    ASSERT_EQ(view.Columns(), 2);
    QMenu *options = w.frame->menuBar()->actions()[2]->menu();
    auto toggleText = [&] {
        emit options->aboutToShow();
        for (QAction *a : options->actions())
            if (a->data().toUInt() == 32783) return a->text().toStdString();
        return std::string();
    };
    EXPECT_EQ(toggleText(), "１列表示(&C)\tShift+1");
    auto shown = [&] { return view.Cursor() >= view.Top() && view.Cursor() <= view.Top() + view.PageLast(); };
    for (int target : {7, 30, 75, 119}) {
        SCOPED_TRACE(target);
        while (view.Cursor() < target) Press(view, Qt::Key_Down);
        Press(view, Qt::Key_Exclam, Qt::ShiftModifier);
        EXPECT_EQ(view.Columns(), 1);
        EXPECT_TRUE(shown());
        EXPECT_EQ(toggleText(), "２列表示(&C)\tShift+2");
        Press(view, Qt::Key_2, Qt::ShiftModifier);
        EXPECT_EQ(view.Columns(), 2);
        EXPECT_TRUE(shown());
        EXPECT_EQ(view.Top() % (view.PageLast() + 1), 0);
    }
    // The menu command toggles as well.
    for (QAction *a : options->actions())
        if (a->data().toUInt() == 32783) a->trigger();
    Settle(view);
    EXPECT_EQ(view.Columns(), 1);
}

TEST(ViewSelection, TaggingOneEntryRepaintsItsLineAndTheCountOnly) {
    Window w;
    FillDoc(w.doc, Numbered(10));
    w.View().OnUpdate(0);
    CTansuView &view = w.View();
    Press(view, Qt::Key_Exclam, Qt::ShiftModifier);  // one column: a line is the whole width
    view.PaintPending();
    platform::Canvas &c = view.GetCanvas();
    c.ResetCounters();
    Press(view, Qt::Key_Space);
    // Two entry lines (the tagged one and the cursor's new line) and the four count cells.
    EXPECT_EQ(c.counters.shapes, 0);
    EXPECT_EQ(c.counters.scrolls, 0);
    EXPECT_LE(c.counters.cellsDrawn, 2 * 80 + 4);
    EXPECT_GT(c.counters.cellsDrawn, 2 * 60);
    EXPECT_EQ(Text(view, 38, 2, 5), ":   1");
}

TEST(ViewSelection, KeyNamesOfTheReplay) {
    struct Case {
        const char *keys;
        std::vector<screen::KeyStroke> strokes;
    } cases[] = {
        {"Down Space F10", {{Qt::Key_Down, {}, ""}, {Qt::Key_Space, {}, " "}, {Qt::Key_F10, {}, ""}}},
        {"Ctrl+K Shift+2 Alt+D",
         {{Qt::Key_K, Qt::ControlModifier, ""}, {Qt::Key_2, Qt::ShiftModifier, "2"}, {Qt::Key_D, Qt::AltModifier, ""}}},
        {"Enter Tab", {{Qt::Key_Enter, {}, "\r"}, {Qt::Key_Tab, {}, "\t"}}},
        {"PgDn Shift+PgDn PageUp Escape",
         {{Qt::Key_PageDown, {}, ""},
          {Qt::Key_PageDown, Qt::ShiftModifier, ""},
          {Qt::Key_PageUp, {}, ""},
          {Qt::Key_Escape, {}, "\x1b"}}},
        {"V y *", {{Qt::Key_V, {}, "V"}, {Qt::Key_Y, {}, "y"}, {Qt::Key_Asterisk, {}, "*"}}},
        {"*.TXT",
         {{Qt::Key_Asterisk, {}, "*"},
          {Qt::Key_Period, {}, "."},
          {Qt::Key_T, {}, "T"},
          {Qt::Key_X, {}, "X"},
          {Qt::Key_T, {}, "T"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        std::string error;
        const auto strokes = screen::ParseKeys(c.keys, error);
        ASSERT_TRUE(strokes);
        EXPECT_EQ(*strokes, c.strokes);
    }
    std::string error;
    EXPECT_FALSE(screen::ParseKeys("Down Ctrl+Nokey", error));
    EXPECT_EQ(error, "Ctrl+Nokey");
}

TEST(ViewSelection, DisplaySettingsTakeEffectOnTheScreen) {
    Window w;
    FillDoc(w.doc, {{"A.TXT", 10, true}, {"B.TXT"}});
    w.View().OnUpdate(0);
    CTansuView &view = w.View();
    DialogAnswers dialogs;
    // The environment sheet: asterisk tag marks instead of arrows.
    dialogs.Expect<CPropertySheet>([](CPropertySheet &d) {
        auto *asterisk = d.findChild<QRadioButton *>(QString::number(CPageCustStyle::IDC_TAGMARK));
        ASSERT_NE(asterisk, nullptr);
        asterisk->setChecked(true);
        d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    Press(view, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(view.Options().tagMarkType, 0);
    EXPECT_EQ(Text(view, 2, 4, 1), "*");
    EXPECT_EQ(AppSettings::Global().TagMarkType, 0);

    // Colours: the temporary setting reaches the screen only, OK the settings too.
    QAction *colors = nullptr;
    for (QAction *a : w.frame->menuBar()->actions()[2]->menu()->actions())
        if (a->data().toUInt() == 32807) colors = a;
    ASSERT_NE(colors, nullptr);
    const uint32_t stored = AppSettings::Global().GetColors().BackGround;
    for (bool temporary : {true, false}) {
        const uint32_t red = temporary ? 0x0000C0 : 0x0000A0;
        dialogs.Expect<CDlgColors>([&](CDlgColors &d) {
            ColorScheme c = d.GetColors();
            c.BackGround = red;
            d.SetColors(c);
            if (temporary)
                d.Control<QPushButton>(CDlgColors::IDC_COLOR_TEMPORARY)->click();
            else
                ClickOk(d);
        });
        emit w.frame->menuBar()->actions()[2]->menu()->aboutToShow();
        colors->trigger();
        Settle(view);
        EXPECT_TRUE(dialogs.Done());
        EXPECT_EQ(AppSettings::Global().GetColors().BackGround, temporary ? stored : red);
        EXPECT_EQ(Bg(view, 40, 12), screen::ColorFromRef(red).rgb() & 0xFFFFFF);
    }
}

TEST(ViewSelection, FontCommandChangesTheCellsAndStoresTheFont) {
    Window w;
    FillDoc(w.doc, Numbered(5));
    w.View().OnUpdate(0);
    CTansuView &view = w.View();
    const int height = view.CellHeight();
    DialogAnswers dialogs;
    dialogs.Expect<CDlgFixedFont>([](CDlgFixedFont &d) {
        d.Control<QComboBox>(CDlgFixedFont::IDC_FONT_SIZE)->setCurrentText(QStringLiteral("24"));
        ClickOk(d);
    });
    QAction *font = nullptr;
    QMenu *options = w.frame->menuBar()->actions()[2]->menu();
    emit options->aboutToShow();
    for (QAction *a : options->actions())
        if (a->data().toUInt() == 32805) font = a;
    ASSERT_NE(font, nullptr);
    font->trigger();
    Settle(view);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_TRUE(view.Options().customFont);
    EXPECT_GT(view.CellHeight(), height);
    CustomFont stored;
    EXPECT_TRUE(AppSettings::Global().GetCustomFont(stored));
    EXPECT_EQ(std::abs(stored.height), 24);
    EXPECT_EQ(Text(view, 3, 4, 12), "FILE0000.TXT");
}
