// Copy, search, go to line and the editor request of the viewer window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

#include "ViewerFixture.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "settings/AppSettings.h"

using namespace viewer_test;

namespace {

// The program's strings are CP932 while this source is UTF-8, so expected message texts are
// converted before comparing.
std::string S(const char *utf8) { return platform::Sjis(utf8); }

std::string NumberedLines(int n) {
    std::string out;
    char line[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "line%04d\r\n", i);
        out += line;
    }
    return out;
}

std::string ClipboardUtf8() { return QGuiApplication::clipboard()->text().toStdString(); }

// The quote prefix, the search history and the editor key live in global settings, so they are
// reset before each test to keep one test from steering the next.
class ViewerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettings(); }
};

// Counts from 0, because the underline is stored as a row relative to the top line. The sum stays
// comparable when the view scrolls.
int CurrentLine(COutView *v) { return v->TopLine() + v->UnderlineRow(); }

}  // namespace

TEST_F(ViewerCommandsTest, CopyAndCopyWithQuote) {
    struct Case {
        const char *name;
        std::string data;
        bool quote;
        bool select;  // cells 0-1 of the first line
        int answer;   // to the control-code question, 0 = none expected
        std::string clipboard;
    };
    // The question appears when the copied text holds control bytes other than a proper CR LF. A
    // lone LF or a tab is enough, but only within the copied part: selecting "ab" leaves out the
    // LF and asks nothing.
    const std::vector<Case> cases = {
        {"quote before every line, none after the last LF", "a\r\nb\r\n", true, false, 0, "》a\n》b\n"},
        {"plain copy drops a final end-of-file mark", "a\r\nb\r\n\x1A", false, false, 0, "a\nb\n"},
        {"LF-only text always asks; No leaves the clipboard empty", "ab\ncd\n", false, false, platform::IDNO, ""},
        {"Yes copies", "ab\ncd\n", false, false, platform::IDYES, "ab\ncd\n"},
        {"a selection without control bytes does not ask", "ab\ncd\n", false, true, 0, "ab"},
        {"a selection with a tab asks", "\tb\ncd\n", false, true, platform::IDYES, "\t"},
    };
    for (const Case &c : cases) {
        platform::ScriptedAnswerer answers;
        // The answer has to be queued before the command runs, since the message box is answered
        // while Execute is still working.
        if (c.answer) answers.Answer(c.answer);
        // A known text makes "emptied" different from "left alone": after No the clipboard must be
        // empty and no longer hold this.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Viewer v(c.data, 40, 6);
        if (c.select) {
            // Grid row 0 lies above the text, so row 1 is the first line. The same offset of one
            // appears wherever a line is turned into a grid row.
            Press(v.get(), CellPoint(v.get(), 0, 1));
            Move(v.get(), CellPoint(v.get(), 1, 1));
            Release(v.get(), CellPoint(v.get(), 1, 1));
            ASSERT_TRUE(v->Selection().active) << c.name;
        }
        v->Commands().Execute(c.quote ? kCmdViewerCopyQuote : kCmdViewerCopy);
        EXPECT_EQ(ClipboardUtf8(), c.clipboard) << c.name;
        EXPECT_FALSE(v->Selection().active) << c.name;
        if (c.answer) {
            ASSERT_EQ(answers.m_shown.size(), 1u) << c.name;
            EXPECT_EQ(answers.m_shown[0].text, S("テキスト以外のコードが含まれています。\nコピーを強行しますか？"));
            EXPECT_EQ(answers.m_shown[0].caption, S("警告"));
            // The second button, No, is the default, so a careless Enter does not force the copy.
            EXPECT_EQ(answers.m_shown[0].flags,
                      unsigned(platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2));
        } else {
            EXPECT_TRUE(answers.m_shown.empty()) << c.name;
        }
    }
}

TEST_F(ViewerCommandsTest, SelectionAcrossLinesCopiesWholeCharacters) {
    const std::string data = S("一二三") + "\r\nabc\r\n";
    Viewer v(data, 40, 6);
    // From the second cell of 一 to the first cell of b.
    Press(v.get(), CellPoint(v.get(), 1, 1));
    Move(v.get(), CellPoint(v.get(), 1, 2));
    Release(v.get(), CellPoint(v.get(), 1, 2));
    v->Commands().Execute(kCmdViewerCopy);
    EXPECT_EQ(ClipboardUtf8(), "一二三\nab");
}

TEST_F(ViewerCommandsTest, SearchDownAndUpOnComposedRows) {
    // Row 0: 88 9F 9F 40 holds the bytes 9F 9F only across two characters.
    const std::string data = std::string("\x88\x9F\x9F\x40\r\n", 6) + "abc xabc\r\nno\r\nabc\r\n";
    // A reference to the global list, so the assignments below change what the viewer searches
    // for; its first entry is the search text.
    std::vector<std::string> &history = AppSettings::Global().m_searchHistory;
    platform::ScriptedAnswerer answers;
    Viewer v(data, 40, 8);

    // Row 0 holds the characters 88 9F and 9F 40. A plain byte search would match in the middle,
    // across both of them; the right result is a beep and an unmoved line.
    history = {std::string("\x9F\x9F", 2)};
    Key(v.get(), Qt::Key_L, {}, "l");
    EXPECT_EQ(answers.m_beeps, std::vector<unsigned>{0u});
    EXPECT_EQ(CurrentLine(v.get()), 0);

    history = {"abc"};
    const int w = v->CellWidth(), h = v->CellHeight();
    // Samples the top left pixel of a cell, where white marks the inverted match. The colour is
    // masked to 24 bits so that the upper byte does not count.
    auto hitInverted = [&](int col) {
        const int row = v->UnderlineRow() + 1;
        return (v->GetCanvas().Pixel(col * w, row * h) & 0xFFFFFF) == 0xFFFFFFu;
    };
    struct Step {
        char key;
        int line, column;
    };
    // Down twice on one line, then the next line; up returns through the same places.
    const std::vector<Step> steps = {{'n', 1, 0}, {'n', 1, 5}, {' ', 3, 0}, {'h', 1, 5}, {'p', 1, 0}};
    for (const Step &s : steps) {
        Char(v.get(), s.key);
        EXPECT_EQ(CurrentLine(v.get()), s.line) << s.key;
        EXPECT_TRUE(v->IsUnderlineShown());
        EXPECT_TRUE(hitInverted(s.column)) << s.key << " " << s.line;
        // The text is three cells long, so the cell just after the match must not be inverted.
        EXPECT_FALSE(hitInverted(s.column + 3)) << s.key;
    }
    // Up from a match in column 0 goes on with the lines above: none holds the text.
    Char(v.get(), 'h');
    EXPECT_EQ(answers.m_beeps, (std::vector<unsigned>{0u, 0u}));
    EXPECT_EQ(CurrentLine(v.get()), 1);

    // Case is ignored on request.
    history = {"XABC"};
    v->GoToLine(1);
    Char(v.get(), 'l');
    EXPECT_EQ(answers.m_beeps.size(), 3u);
}

TEST_F(ViewerCommandsTest, GoToLineEdges) {
    Viewer v(NumberedLines(100), 40, 12);  // R = 10
    struct Case {
        int n, top, row;
    };
    // The number is limited to the file and then reduced by one, and top plus row gives that
    // index. For example, 1000 becomes index 99 = 90 + 9, where 90 is the last possible top line
    // for 100 lines in 10 rows, and 20 becomes 19 = 15 + 4. All entries run on one viewer, each
    // from the view the previous one left, so keep their order.
    const std::vector<Case> cases = {{0, 0, 0}, {1, 0, 0}, {50, 49, 0}, {1000, 90, 9}, {95, 90, 4}, {20, 15, 4}};
    for (const Case &c : cases) {
        v->GoToLine(c.n);
        EXPECT_EQ(v->TopLine(), c.top) << c.n;
        EXPECT_EQ(v->UnderlineRow(), c.row) << c.n;
    }
    EXPECT_EQ(v->VerticalScrollBar()->value(), 15);

    // J opens the dialog with the current line; 0 counts as 1.
    std::string shown;
    // The dialog is modal and the key press does not return until it closes. The timer therefore
    // has to be set beforehand, so that its callback runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("1094"));
        shown = field->text().toStdString();
        field->setText(QStringLiteral("0"));
        dialog->findChild<QPushButton *>(QStringLiteral("1"))->click();
    });
    Char(v.get(), 'j');
    // The last entry of the table left the underline at index 19, which the dialog shows counted
    // from 1.
    EXPECT_EQ(shown, "20");
    EXPECT_EQ(CurrentLine(v.get()), 0);
}

TEST_F(ViewerCommandsTest, FindDialogSearchesFromTheRightEdge) {
    Viewer v(NumberedLines(100), 60, 12);
    std::vector<std::string> &history = AppSettings::Global().m_searchHistory;
    history = {"older", "line0042"};
    Char(v.get(), 'B');
    // This dialog is not modal, so the test can go on using the viewer while it is open, and it
    // stays visible after a search.
    QWidget *dialog = v->FindDialog();
    ASSERT_TRUE(dialog);
    auto *text = dialog->findChild<QComboBox *>(QStringLiteral("1095"));
    auto *up = dialog->findChild<QPushButton *>(QStringLiteral("1096"));
    auto *down = dialog->findChild<QPushButton *>(QStringLiteral("1"));
    EXPECT_EQ(text->currentText().toStdString(), "older");
    EXPECT_TRUE(up->isDefault());
    EXPECT_LE(dialog->frameGeometry().right(), v->frameGeometry().right());
    text->setEditText(QStringLiteral("line0042"));
    down->click();
    Spin();
    // A text already in the history moves to the front and is not listed twice.
    EXPECT_EQ(history, (std::vector<std::string>{"line0042", "older"}));
    EXPECT_EQ(CurrentLine(v.get()), 42);
    EXPECT_TRUE(dialog->isVisible());

    // A selection becomes the search text; the next search continues after it.
    v->GoToLine(1);
    const int row = 1;
    Press(v.get(), CellPoint(v.get(), 0, row));
    Move(v.get(), CellPoint(v.get(), 3, row));
    Release(v.get(), CellPoint(v.get(), 3, row));
    // Cells 0 to 3 hold "line", which becomes the first history entry.
    Char(v.get(), 'f');
    EXPECT_EQ(history.front(), "line");
    Char(v.get(), 'n');
    EXPECT_EQ(CurrentLine(v.get()), 1);
    EXPECT_EQ(v->TopLine(), 1);
}

TEST_F(ViewerCommandsTest, QuoteSettingsChangeThePrefix) {
    Viewer v("a\r\nb", 40, 6);
    QTimer::singleShot(0, [] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("1123"));
        EXPECT_EQ(field->text().toStdString(), "》");
        field->setText(QStringLiteral("> "));
        dialog->findChild<QPushButton *>(QStringLiteral("1"))->click();
    });
    v->Commands().Execute(kCmdViewerQuoteSettings);
    EXPECT_EQ(AppSettings::Global().m_quotePrefix, "> ");
    v->Commands().Execute(kCmdViewerCopyQuote);
    // The last line has no line end. It still gets the prefix, but no line break is added after
    // it.
    EXPECT_EQ(ClipboardUtf8(), "> a\n> b");
}

TEST_F(ViewerCommandsTest, EditorRequestCountsSourceLines) {
    // Display lines: three of the long line, "x^J"... the fifth is source line 3.
    const std::string data = std::string(25, 'a') + "\ny\r\nz\r\n";
    struct Case {
        int actEditKey;
        Qt::KeyboardModifiers mods;
        bool editor;
    };
    // With ActEditKey 0, Return asks for the editor with or without Shift. With 1, only Shift and
    // Return do, and plain Return just closes the window.
    const std::vector<Case> cases = {{0, Qt::NoModifier, true},
                                     {0, Qt::ShiftModifier, true},
                                     {1, Qt::NoModifier, false},
                                     {1, Qt::ShiftModifier, true}};
    for (const Case &c : cases) {
        AppSettings::Global().ActEditKey = c.actEditKey;
        // Declared before the viewer, which gets a pointer to it, so that the notes outlive the
        // window that writes them.
        Notes notes;
        Viewer v(data, 10, 10, &notes);
        ASSERT_EQ(v->LineCount(), 5);
        v->GoToLine(5);
        // Becomes null when the window object is destroyed, which shows that Return closes the
        // viewer in all four cases. The viewer must not be used after that.
        QPointer<COutView> alive(v.get());
        Key(v.get(), Qt::Key_Return, c.mods);
        DeleteClosed();
        EXPECT_TRUE(alive.isNull());
        if (c.editor)
            EXPECT_EQ(notes, (Notes{{true, 0}, {false, 3}, {false, 0}})) << c.actEditKey << c.mods;
        else
            EXPECT_EQ(notes, (Notes{{true, 0}, {false, 0}})) << c.actEditKey << c.mods;
    }
    // In hex mode the row stands for the text line holding its first byte.
    Notes notes;
    Viewer v(std::string(20, 'a') + "\n" + std::string(20, 'b') + "\nc\n", 80, 10, &notes);
    Key(v.get(), Qt::Key_Tab);
    v->GoToLine(3);
    v->Commands().Execute(kCmdViewerEditor);
    EXPECT_EQ(notes, (Notes{{true, 0}, {false, 2}, {false, 0}}));
}
