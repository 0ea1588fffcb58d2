// The operation dialogs: members in, controls operated, members out.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <ctime>

#include "DialogTestUtil.h"
#include "dialogs/CDlgAssocExec.h"
#include "dialogs/CDlgAttrib.h"
#include "dialogs/CDlgFindMain.h"
#include "dialogs/CDlgFindOut.h"
#include "dialogs/CDlgGotoLine.h"
#include "dialogs/CDlgQuote.h"
#include "dialogs/CDlgReorder.h"
#include "dialogs/CDlgSelectWild.h"
#include "dialogs/CDlgSort.h"
#include "dialogs/CDlgTimestamp.h"
#include "platform/MessageBox.h"
#include "tests/QtTestEnvironment.h"

using namespace dialog_test;

namespace {

// Runs the operation dialogs by setting members, operating the real controls and reading the
// members back. For a modal dialog the action is queued with WhenShown and runs inside DoModal, so
// it must end by closing the dialog or DoModal does not return. Where input is refused, a
// ScriptedAnswerer collects the message texts and the action cancels the dialog that stayed open.
// The modeless find dialog is operated directly instead, and its deletion after Cancel is checked
// through a QPointer.
TEST(SortDialog, KeyThenDirectionAndNoSortAtOnce) {
    struct Case {
        int key;
        int direction;  // 0: none pressed
        // The key is 0 to 4 for name, extension, date, size and no sort; descending is 1 only
        // after the descend button.
        int wantKey, wantDescending;
    } cases[] = {
        {CDlgSort::IDC_SORT_NAME, CDlgSort::IDC_SORT_ASCEND, 0, 0},
        {CDlgSort::IDC_SORT_EXT, CDlgSort::IDC_SORT_DESCEND, 1, 1},
        {CDlgSort::IDC_SORT_DATE, CDlgSort::IDC_SORT_DESCEND, 2, 1},
        {CDlgSort::IDC_SORT_SIZE, CDlgSort::IDC_SORT_ASCEND, 3, 0},
        {CDlgSort::IDC_SORT_NONE, 0, 4, 0},
    };
    for (const Case &c : cases) {
        CDlgSort dlg;
        WhenShown([&](QWidget *w) {
            EXPECT_EQ(w->windowTitle(), U("ファイルのソート"));
            // The first stage offers only the keys; a direction cannot be pressed before a key is
            // chosen.
            EXPECT_FALSE(Id(w, CDlgSort::IDC_SORT_ASCEND)->isEnabled());
            EXPECT_EQ(w->focusWidget(), Id(w, CDlgSort::IDC_SORT_NAME));
            Click(w, c.key);
            if (!c.direction) return;  // "ソートなし" has closed the dialog
            // A key button alone never closes the dialog: the direction stage is next.
            EXPECT_TRUE(w->isVisible());
            // The second stage swaps the enabled buttons, so the key can no longer be changed, and
            // puts the focus on ascending.
            EXPECT_FALSE(Id(w, CDlgSort::IDC_SORT_NAME)->isEnabled());
            EXPECT_FALSE(Id(w, CDlgSort::IDC_SORT_NONE)->isEnabled());
            EXPECT_TRUE(Id(w, CDlgSort::IDC_SORT_DESCEND)->isEnabled());
            EXPECT_EQ(w->focusWidget(), Id(w, CDlgSort::IDC_SORT_ASCEND));
            Click(w, c.direction);
        });
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted) << c.key;
        EXPECT_EQ(dlg.m_key, c.wantKey);
        EXPECT_EQ(dlg.m_descending, c.wantDescending);
    }
}

// Having chosen a key does not commit the dialog: Cancel still rejects in the second stage.
TEST(SortDialog, CancelInTheDirectionStage) {
    CDlgSort dlg;
    WhenShown([](QWidget *w) {
        Click(w, CDlgSort::IDC_SORT_DATE);
        Click(w, dialog_parts::kIdCancel);
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
}

// The numbers 10, 11 and 12 stand beside a, b and ｃ and must travel with them. Moving row 1 up
// swaps b with a, so the order becomes 11, 10, 12 and the selection follows b to row 0. At either
// end, or with no selection, the button changes nothing.
TEST(ReorderDialog, MovesItemsAndIndicesTogether) {
    struct Case {
        int select;  // -1: no selection
        int button;
        std::vector<uint16_t> order;
        QStringList list;
        int wantRow;
    } cases[] = {
        {1, CDlgReorder::IDC_REORDER_UP, {11, 10, 12}, {"b", "a", "ｃ"}, 0},
        {1, CDlgReorder::IDC_REORDER_DOWN, {10, 12, 11}, {"a", "ｃ", "b"}, 2},
        {0, CDlgReorder::IDC_REORDER_UP, {10, 11, 12}, {"a", "b", "ｃ"}, 0},      // at the top
        {2, CDlgReorder::IDC_REORDER_DOWN, {10, 11, 12}, {"a", "b", "ｃ"}, 2},    // at the bottom
        {-1, CDlgReorder::IDC_REORDER_DOWN, {10, 11, 12}, {"a", "b", "ｃ"}, -1},  // nothing selected
    };
    for (const Case &c : cases) {
        std::vector<std::string> names{"a", "b", S("ｃ")};
        CDlgReorder dlg;
        dlg.SetData(names, {10, 11, 12});
        // SetData takes the names out of the caller's vector and leaves it empty.
        EXPECT_TRUE(names.empty());
        WhenShown([&](QWidget *w) {
            auto *list = Id<QListWidget>(w, CDlgReorder::IDC_REORDER_LIST);
            if (c.select >= 0) list->setCurrentRow(c.select);
            Click(w, c.button);
            QStringList shown;
            for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
            EXPECT_EQ(shown, c.list);
            // Without a selection only the list and the order are checked, not the current row.
            if (c.wantRow >= 0) {
                EXPECT_EQ(list->currentRow(), c.wantRow);
            }
            Click(w, dialog_parts::kIdOk);
        });
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
        EXPECT_EQ(dlg.GetOrder(), c.order) << c.select;
    }
}

// Text that is no integer, such as "1日" or an empty field, gets the plain integer message, while
// an integer out of range gets the one naming the limits. Both limits are allowed values: 2036 is
// the last year and 2037 is refused. Spaces around a number are accepted.
TEST(TimestampDialog, RangesRefusedWithTheFocusOnTheField) {
    struct Case {
        int field;
        const char *text;
        const char *message;  // nullptr: accepted
    } cases[] = {
        {CDlgTimestamp::IDC_TIME_MONTH, "13", "0 から 12 迄の整数を入力してください。"},
        {CDlgTimestamp::IDC_TIME_YEAR, "2037", "1980 から 2036 迄の整数を入力してください。"},
        {CDlgTimestamp::IDC_TIME_YEAR, "1979", "1980 から 2036 迄の整数を入力してください。"},
        {CDlgTimestamp::IDC_TIME_HOUR, "24", "0 から 23 迄の整数を入力してください。"},
        {CDlgTimestamp::IDC_TIME_MINUTE, "-1", "0 から 59 迄の整数を入力してください。"},
        {CDlgTimestamp::IDC_TIME_SECOND, "60", "0 から 59 迄の整数を入力してください。"},
        {CDlgTimestamp::IDC_TIME_DAY, "1日", "整数を入力してください。"},
        {CDlgTimestamp::IDC_TIME_DAY, "", "整数を入力してください。"},
        {CDlgTimestamp::IDC_TIME_DAY, "99", nullptr},  // the day is only tested for being an integer
        {CDlgTimestamp::IDC_TIME_MONTH, " 0 ", nullptr},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so Texts holds only the messages of that case.
        platform::ScriptedAnswerer answers;
        CDlgTimestamp dlg;
        // The date starts valid, so the field typed into is the only one that can be refused.
        dlg.m_year = 1996;
        dlg.m_month = 5;
        dlg.m_day = 17;
        WhenShown([&](QWidget *w) {
            EXPECT_EQ(Text(w, CDlgTimestamp::IDC_TIME_YEAR), U("1996"));
            Type(w, c.field, U(c.text));
            Click(w, dialog_parts::kIdOk);
            // An accepted entry has already closed the dialog; a refused one leaves it open, and
            // it must be cancelled below.
            if (!c.message) return;
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->focusWidget(), Id(w, c.field));
            Click(w, dialog_parts::kIdCancel);
        });
        const int result = dlg.DoModal();
        if (c.message) {
            EXPECT_EQ(result, QDialog::Rejected) << c.text;
            // Comparing the whole vector also proves that the message came up just once.
            EXPECT_EQ(answers.Texts(), std::vector<std::string>{S(c.message)}) << c.text;
        } else {
            EXPECT_EQ(result, QDialog::Accepted) << c.text;
            EXPECT_TRUE(answers.Texts().empty());
        }
    }
}

TEST(TimestampDialog, EarliestDateAcceptedAndCalendarTimes) {
    CDlgTimestamp dlg;
    WhenShown([](QWidget *w) {
        const std::pair<int, const char *> fields[] = {
            {CDlgTimestamp::IDC_TIME_YEAR, "1980"}, {CDlgTimestamp::IDC_TIME_MONTH, "1"},
            {CDlgTimestamp::IDC_TIME_DAY, "1"},     {CDlgTimestamp::IDC_TIME_HOUR, "0"},
            {CDlgTimestamp::IDC_TIME_MINUTE, "0"},  {CDlgTimestamp::IDC_TIME_SECOND, "0"}};
        for (auto [id, text] : fields) Type(w, id, U(text));
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    // Zeroed fields leave January (month 0) and midnight. tm_year counts from 1900, so 80 is 1980,
    // and tm_isdst of -1 lets mktime work out summer time.
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    EXPECT_EQ(dlg.GetTime(), int64_t(std::mktime(&tm)));

    // Month 0 counts as January, a day outside the month as its nearest day.
    struct Case {
        int month, day;
        int wantMonth, wantDay;
    } cases[] = {{0, 15, 1, 15}, {2, 30, 2, 29}, {4, 31, 4, 30}, {12, 0, 12, 1}, {6, -3, 6, 1}};
    for (const Case &c : cases) {
        CDlgTimestamp t;
        t.m_year = 2000;
        t.m_month = c.month;
        t.m_day = c.day;
        t.m_hour = 12;
        // A second dialog turns the time back into fields, which shows the date that GetTime
        // really used. In the leap year 2000, February 30 becomes February 29, and June -3 becomes
        // June 1.
        CDlgTimestamp back;
        back.SetTime(t.GetTime());
        EXPECT_EQ(back.m_year, 2000);
        EXPECT_EQ(back.m_month, c.wantMonth) << c.month << "/" << c.day;
        EXPECT_EQ(back.m_day, c.wantDay) << c.month << "/" << c.day;
        EXPECT_EQ(back.m_hour, 12);
    }
}

// Only four bits have boxes: 0x01 read-only, 0x02 hidden, 0x04 system and 0x20 archive. The folder
// bit 0x10 and the bits of 0x1200 set no box.
TEST(AttribDialog, BitsToBoxesAndBack) {
    CDlgAttrib dlg;
    dlg.SetAttributes(0x1200 | 0x01 | 0x20 | 0x10);  // read-only, archive, plus a folder bit
    WhenShown([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), U("ﾌｧｲﾙ属性の変更"));
        EXPECT_TRUE(Ticked(w, CDlgAttrib::IDC_ATTR_READONLY));
        EXPECT_FALSE(Ticked(w, CDlgAttrib::IDC_ATTR_HIDDEN));
        EXPECT_FALSE(Ticked(w, CDlgAttrib::IDC_ATTR_SYSTEM));
        EXPECT_TRUE(Ticked(w, CDlgAttrib::IDC_ATTR_ARCHIVE));
        Click(w, CDlgAttrib::IDC_ATTR_READONLY);
        Click(w, CDlgAttrib::IDC_ATTR_SYSTEM);
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_readOnly, 0);
    EXPECT_EQ(dlg.m_system, 1);
    // The bits above the lowest byte stay; the low byte holds only the four members' bits.
    EXPECT_EQ(dlg.MakeAttributes(0xABCD00FF), 0xABCD0000u | 0x04 | 0x20);
    // The folder bit passed in is dropped too, since it lies in the low byte.
    EXPECT_EQ(dlg.MakeAttributes(0x10), 0x04u | 0x20);
}

TEST(AttribDialog, CancelKeepsMembers) {
    CDlgAttrib dlg;
    dlg.m_hidden = 1;
    dlg.m_archive = 2;  // outside 0..1: shown not ticked
    WhenShown([](QWidget *w) {
        EXPECT_TRUE(Ticked(w, CDlgAttrib::IDC_ATTR_HIDDEN));
        EXPECT_FALSE(Ticked(w, CDlgAttrib::IDC_ATTR_ARCHIVE));
        Click(w, CDlgAttrib::IDC_ATTR_HIDDEN);
        // Escape works as Cancel. The click on the hidden box is discarded and m_archive keeps its
        // 2, so nothing is written back.
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_EQ(dlg.m_hidden, 1);
    EXPECT_EQ(dlg.m_archive, 2);
}

// The members hold code page 932 text and the controls Unicode, so the Japanese names check the
// conversion both ways. Fields that are not touched come back unchanged.
TEST(AssocExecDialog, EditsAndWindowStyle) {
    CDlgAssocExec dlg;
    dlg.m_program = S("C:\\ツール\\view");
    dlg.m_parameters = "\"a b.txt\"";
    dlg.m_folder = "C:\\";
    WhenShown([](QWidget *w) {
        EXPECT_EQ(Text(w, CDlgAssocExec::IDC_ASSOC_PROGRAM), U("C:\\ツール\\view"));
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(Ticked(w, CDlgAssocExec::IDC_ASSOC_SHOW + i));  // -1: none
        Type(w, CDlgAssocExec::IDC_ASSOC_PARAMS, U("-n 表.txt"));
        // The three buttons have consecutive ids, and m_showMode is the offset from the first one.
        Click(w, CDlgAssocExec::IDC_ASSOC_SHOW + 2);
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_program, S("C:\\ツール\\view"));
    EXPECT_EQ(dlg.m_parameters, S("-n 表.txt"));
    EXPECT_EQ(dlg.m_folder, "C:\\");
    EXPECT_EQ(dlg.m_showMode, 2);
}

// Each dialog has one text field, which is shown from the member and written back on OK.
TEST(TextFieldDialogs, ValuesInAndOut) {
    {
        CDlgSelectWild dlg;
        dlg.m_wildcard = "*.txt";
        WhenShown([](QWidget *w) {
            EXPECT_EQ(w->windowTitle(), U("ファイルの選択"));
            EXPECT_EQ(Text(w, CDlgSelectWild::IDC_WILDCARD), U("*.txt"));
            Type(w, CDlgSelectWild::IDC_WILDCARD, U("資料*.lzh"));
            Click(w, dialog_parts::kIdOk);
        });
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_wildcard, S("資料*.lzh"));
    }
    {
        CDlgQuote dlg;
        dlg.m_prefix = S("》");
        WhenShown([](QWidget *w) {
            EXPECT_EQ(Text(w, CDlgQuote::IDC_QUOTE_PREFIX), U("》"));
            Type(w, CDlgQuote::IDC_QUOTE_PREFIX, U("> "));
            Click(w, dialog_parts::kIdOk);
        });
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
        // The space at the end is part of the prefix and must not be trimmed.
        EXPECT_EQ(dlg.m_prefix, "> ");
    }
}

// The whole text must be a signed 32-bit integer in ASCII digits. 2147483647 passes, one more is
// refused instead of wrapping round, and full-width digits are refused as well.
TEST(GotoLineDialog, OnlyIntegersPass) {
    struct Case {
        const char *text;
        bool accepted;
        // The expected m_line; a refused text leaves the 7 it started with.
        int32_t line;
    } cases[] = {{"120", true, 120},       {"-5", true, -5},  {"2147483647", true, 2147483647},
                 {"2147483648", false, 7}, {"12a", false, 7}, {"", false, 7},
                 {"１２", false, 7}};
    for (const Case &c : cases) {
        platform::ScriptedAnswerer answers;
        CDlgGotoLine dlg;
        dlg.m_line = 7;
        WhenShown([&](QWidget *w) {
            EXPECT_EQ(Text(w, CDlgGotoLine::IDC_LINE_NUMBER), U("7"));
            Type(w, CDlgGotoLine::IDC_LINE_NUMBER, U(c.text));
            Click(w, dialog_parts::kIdOk);
            if (c.accepted) return;
            EXPECT_EQ(w->focusWidget(), Id(w, CDlgGotoLine::IDC_LINE_NUMBER));
            Click(w, dialog_parts::kIdCancel);
        });
        EXPECT_EQ(dlg.DoModal() == QDialog::Accepted, c.accepted) << c.text;
        EXPECT_EQ(dlg.m_line, c.line) << c.text;
        EXPECT_EQ(answers.Texts().size(), c.accepted ? 0u : 1u) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(answers.Texts()[0], S("整数を入力してください。"));
        }
    }
}

// The last case proposes searching down but presses Up, so the result must follow the button
// pressed and not the default one.
TEST(FindMainDialog, HistoryDirectionAndCase) {
    // The empty entry stands first, so the field must start with the next text, 漢字, instead of a
    // blank.
    std::vector<std::string> history{"", S("漢字"), "abc"};
    struct Case {
        int proposeDown;
        int press;
        int wantUp;
    } cases[] = {{1, dialog_parts::kIdOk, 0}, {0, CDlgFindMain::IDC_FIND_UP, 1}, {1, CDlgFindMain::IDC_FIND_UP, 1}};
    for (const Case &c : cases) {
        CDlgFindMain dlg;
        // The dialog is given a pointer, so the history must live as long as the dialog uses it.
        dlg.m_history = &history;
        dlg.m_proposeDown = c.proposeDown;
        // Starts as the opposite of the expected value, so the check passes only if the button
        // really set it.
        dlg.m_up = 1 - c.wantUp;
        WhenShown([&](QWidget *w) {
            auto *combo = Id<QComboBox>(w, CDlgFindMain::IDC_FIND_TEXT);
            ASSERT_EQ(combo->count(), 2);  // the empty text is not listed
            EXPECT_EQ(combo->itemText(1), U("abc"));
            EXPECT_EQ(combo->currentText(), U("漢字"));
            EXPECT_EQ(Id<QPushButton>(w, CDlgFindMain::IDC_FIND_UP)->isDefault(), c.proposeDown == 0);
            EXPECT_EQ(Text(w, dialog_parts::kIdOk), U("下検索(&L):"));
            Click(w, CDlgFindMain::IDC_FIND_CASE);
            Click(w, c.press);
        });
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_up, c.wantUp);
        EXPECT_EQ(dlg.m_text, S("漢字"));
        // One click gives 1, so the case box starts unticked.
        EXPECT_EQ(dlg.m_caseSensitive, 1);
    }
    CDlgFindMain none;  // no history: an empty text
    WhenShown([](QWidget *w) { Click(w, dialog_parts::kIdOk); });
    ASSERT_EQ(none.DoModal(), QDialog::Accepted);
    EXPECT_EQ(none.m_text, "");
}

// A search moves its text to the front of the shared history and posts a command instead of
// closing the dialog.
TEST(FindOutDialog, ModelessSearchesPostCommandsAndStayOpen) {
    QWidget viewer;
    viewer.setGeometry(100, 80, 640, 400);
    viewer.show();
    std::vector<std::string> history{"old", "abc"};
    bool ignoreCase = false;
    // The pointer turns null once the dialog is deleted, which is how the end of the test sees
    // that it is gone.
    QPointer<CDlgFindOut> dlg = new CDlgFindOut(&viewer);
    std::vector<unsigned> posted;
    dlg->m_postCommand = [&](unsigned id) { posted.push_back(id); };
    EXPECT_FALSE(dlg->isVisible());
    // The box means the reverse of the flag: ignoreCase is false, so it is ticked. The true passed
    // here makes Up the default button.
    dlg->Attach(&history, true, &ignoreCase);
    EXPECT_TRUE(Ticked(dlg, CDlgFindOut::IDC_FIND_CASE));  // case is not ignored
    EXPECT_TRUE(Id<QPushButton>(dlg, CDlgFindOut::IDC_FIND_UP)->isDefault());
    EXPECT_EQ(Text(dlg, CDlgFindOut::IDC_FIND_TEXT), U("old"));

    dlg->ShowBesideViewer();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    // The dialog's right edge lies inside the viewer's by a scroll bar's width plus the viewer's
    // right frame, so a scroll bar at that edge stays uncovered.
    const int margin = viewer.frameGeometry().right() - dlg->frameGeometry().right();
    EXPECT_EQ(margin, dlg->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dlg) +
                          (viewer.frameGeometry().right() - viewer.geometry().right()));

    Type(dlg, CDlgFindOut::IDC_FIND_TEXT, U("abc"));
    Click(dlg, CDlgFindOut::IDC_FIND_CASE);
    Click(dlg, CDlgFindOut::IDC_FIND_UP);
    // "abc" was already in the history, so it moves to the front and is not added a second time.
    EXPECT_EQ(history, (std::vector<std::string>{"abc", "old"}));
    EXPECT_TRUE(ignoreCase);
    Type(dlg, CDlgFindOut::IDC_FIND_TEXT, U("新"));
    Click(dlg, dialog_parts::kIdOk);
    Type(dlg, CDlgFindOut::IDC_FIND_TEXT, U(""));
    Click(dlg, dialog_parts::kIdOk);  // an empty text searches nothing
    // Up posts 32793 and OK posts 32794. The third search, with an empty text, posts nothing and
    // leaves the history alone.
    EXPECT_EQ(posted, (std::vector<unsigned>{32793, 32794}));
    EXPECT_EQ(history, (std::vector<std::string>{S("新"), "abc", "old"}));
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->isVisible());

    Click(dlg, dialog_parts::kIdCancel);
    // No event loop is running here, so the deferred deletion has to be delivered by hand before
    // the pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dlg);
}

// A dialog that ends while it opens returns its result without being shown.
class EndsAtOnce : public CTansuDialog {
public:
    bool shown = false;

protected:
    // Ends the dialog before it can appear; the Accepted given here must still come out of
    // DoModal.
    bool OnInitDialog() override {
        EndDialog(QDialog::Accepted);
        return true;
    }
    // Only records that the dialog was shown, which the test expects not to happen.
    void showEvent(QShowEvent *) override { shown = true; }
};

// No action is queued with WhenShown, because the dialog closes by itself.
TEST(TansuDialog, EndedWhileOpeningIsNeverShown) {
    EndsAtOnce dlg;
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_FALSE(dlg.shown);
}

TEST(Accelerators, AltKeyReachesTheControl) {
    CDlgAttrib dlg;
    WhenShown([](QWidget *w) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // The key goes to the window, not to the check box, so the box changes only if the
        // shortcut finds it.
        QTest::keyClick(w->windowHandle(), Qt::Key_S, Qt::AltModifier);
        // The button is pressed as if clicked (shown pressed for a moment first).
        EXPECT_TRUE(QTest::qWaitFor([w]() { return Ticked(w, CDlgAttrib::IDC_ATTR_SYSTEM); }, 2000));
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_system, 1);

    CDlgGotoLine line;  // a label's mnemonic gives its field the focus
    WhenShown([](QWidget *w) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // Takes the focus away from the field first; otherwise the check below could pass without
        // the mnemonic doing anything.
        Id(w, dialog_parts::kIdOk)->setFocus();
        QTest::keyClick(w->windowHandle(), Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), Id(w, CDlgGotoLine::IDC_LINE_NUMBER));
        Click(w, dialog_parts::kIdCancel);
    });
    line.DoModal();
}

}  // namespace
