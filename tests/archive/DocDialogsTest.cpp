// The document's Qt dialogs: members in, controls, members out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>

#include "DocTestUtil.h"
#include "dialogs/CDlgAddArchive.h"
#include "dialogs/CDlgDocDialogs.h"
#include "dialogs/CDlgRecompress.h"
#include "platform/Cp932.h"
#include "tests/QtTestEnvironment.h"

namespace {

// The dialogs are modal, so a Run call does not return until the dialog closes. Tests therefore
// register their actions with WhenShown() before the call, and those actions must end by accepting
// or cancelling the dialog, or the test hangs.
class DocDialogs : public ::testing::Test {
protected:
    // Runs f on the dialog once it is shown.
    static void WhenShown(std::function<void(QWidget *)> f) {
        // A zero timer fires only when an event loop runs, which here is the one the modal dialog
        // starts. By then the dialog is the active modal widget.
        QTimer::singleShot(0, [f]() { f(QApplication::activeModalWidget()); });
    }
    template <typename T>
    static T *Child(QWidget *w, const char *text) {
        // Controls are found by their exact label, including the accelerator, so changing a label
        // in a dialog means changing it here.
        for (T *c : w->findChildren<T *>())
            if (c->text() == QString::fromUtf8(text)) return c;
        // Names the missing label, since a null result alone would not tell which control was
        // sought.
        ADD_FAILURE() << "no control " << text;
        return nullptr;
    }
    static void Press(QWidget *w, QDialogButtonBox::StandardButton which) {
        w->findChild<QDialogButtonBox *>()->button(which)->click();
    }
};

TEST_F(DocDialogs, AddDialogShowsAndReturnsItsMembers) {
    CDlgDocDialogs dialogs;
    // Method 2, paths saved, no name filter (-1) and an empty pattern. The method number selects a
    // radio button: 2 is the LHarc one and 3 stores without compression, as the result after OK
    // shows.
    AddArchiveChoice choice{2, 1, 0, 0, -1, ""};
    WhenShown([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("書庫への追加"));
        EXPECT_TRUE(Child<QRadioButton>(w, "LHarc v1.13互換(&1):")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(w, "ﾃﾞｨﾚｸﾄﾘ名を保存(&P):")->isChecked());
        // With filter mode -1 the name filter cannot be chosen, and the mode must come back as -1.
        EXPECT_FALSE(Child<QRadioButton>(w, "該当ﾌｧｲﾙのみ(&M):")->isEnabled());
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        Child<QRadioButton>(w, "無圧縮で保存(&0):")->setChecked(true);
        Child<QCheckBox>(w, "圧縮元ﾌｧｲﾙの削除(&R):")->setChecked(true);
        Child<QCheckBox>(w, "ﾃﾞｨﾚｸﾄﾘ名を保存(&P):")->setChecked(false);
        Press(w, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(dialogs.RunAddArchive(nullptr, choice));
    EXPECT_EQ(choice.method, 3);
    // The cleared box must come back as 0, and the time stamp option, which was not touched, must
    // keep its value.
    EXPECT_EQ(choice.savePath, 0);
    EXPECT_EQ(choice.timeStamp, 0);
    EXPECT_EQ(choice.deleteSource, 1);
    EXPECT_EQ(choice.filterMode, -1);

    // The box is ticked before Cancel to show that changes made on screen are dropped: timeStamp
    // must still be 0 afterwards.
    WhenShown([](QWidget *w) {
        Child<QCheckBox>(w, "書庫の日時を最新のﾌｧｲﾙに合わせる(&T):")->setChecked(true);
        Press(w, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(dialogs.RunAddArchive(nullptr, choice));
    EXPECT_EQ(choice.timeStamp, 0);
}

TEST_F(DocDialogs, InactiveNameGroupReturnsItsMembersAsSet) {
    CDlgDocDialogs dialogs;
    // Mode 1 selects the button that excludes matching files. The pattern is given in Shift_JIS,
    // becomes Unicode in the Qt control and must return as the same bytes, so a wrong conversion
    // in either direction would show.
    AddArchiveChoice choice{0, 0, 0, 0, 1, platform::Sjis("*.テキスト")};
    WhenShown([](QWidget *w) {
        EXPECT_TRUE(Child<QRadioButton>(w, "指定ﾌｧｲﾙ除外(&X):")->isChecked());
        Press(w, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(dialogs.RunAddArchive(nullptr, choice));
    EXPECT_EQ(choice.filterMode, 1);
    EXPECT_EQ(choice.filter, platform::Sjis("*.テキスト"));
}

TEST_F(DocDialogs, RecompressDialogShowsAndReturnsItsMembers) {
    CDlgDocDialogs dialogs;
    // Method 0 is the LHA v2.6x button and 1 the v2.13 one. The two middle ones ask for the sort
    // order and the time stamp, and the last one leaves paths enabled.
    RecompressChoice choice{0, 1, 1, 0};
    WhenShown([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("書庫の再圧縮"));
        EXPECT_TRUE(Child<QRadioButton>(w, "LHA v2.6x互換(&6):")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(w, "ソートの反映(&S):")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(w, "書庫の更新日時を最新のファイルにあわせる(&T):")->isChecked());
        Child<QRadioButton>(w, "LHA v2.13互換(&5):")->setChecked(true);
        Child<QCheckBox>(w, "パス名を無効にする(&X):")->setChecked(true);
        Child<QCheckBox>(w, "ソートの反映(&S):")->setChecked(false);
        Press(w, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(dialogs.RunRecompress(nullptr, choice));
    EXPECT_EQ(choice.method, 1);
    EXPECT_EQ(choice.applySort, 0);
    // This box was left alone, so its initial 1 must survive while the other three members change.
    EXPECT_EQ(choice.timeStamp, 1);
    EXPECT_EQ(choice.noPath, 1);
}

TEST_F(DocDialogs, SaveFileDialogStartsInTheFolderWithTheProposedName) {
    const std::string folder = TempRoot() + "/savehere";
    std::filesystem::create_directories(folder);
    CDlgDocDialogs dialogs;
    // The filter uses the Windows form of description and pattern separated by bars with a double
    // bar at the end. The dialog must turn it into one Qt name filter that keeps the description
    // and drops the bars.
    SaveFileRequest request{platform::Sjis("書庫の新規作成"), platform::Sjis("書庫 ﾌｧｲﾙ (*.lzh) | *.lzh ||"), "lzh",
                            Dos(folder), "docs.lzh"};
    WhenShown([](QWidget *w) {
        auto *dlg = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("書庫の新規作成"));
        EXPECT_EQ(dlg->nameFilters(), QStringList{QStringLiteral("書庫 ﾌｧｲﾙ (*.lzh)")});
        // accept() is a protected slot in QFileDialog, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    std::string chosen;
    ASSERT_TRUE(dialogs.RunSaveFile(nullptr, request, chosen));
    // Nothing was typed, so the name comes from the request. The answer is a DOS path again, with
    // a backslash before the name.
    EXPECT_EQ(chosen, Dos(folder) + "\\docs.lzh");
}

}  // namespace

#include <QInputDialog>
#include <QLineEdit>

#include "platform/MessageBox.h"

namespace {

// Renaming asks the library for each new name; here its question is answered on screen.
TEST_F(DocDialogs, RenamedMemberIsListedUnderItsNewName) {
    const std::filesystem::path bin(TANSU_BIN_DIR);
    if (!std::filesystem::exists(bin / "Unlha32.so")) GTEST_SKIP() << "Unlha32.so is not built yet";
    // Puts the bin folder first in PATH for this process and the commands it starts. The change
    // lasts for the rest of the test program.
    setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
    const std::string dir = TempRoot() + "/rename";
    std::filesystem::create_directories(dir);
    WriteText(dir + "/a.txt", "alpha\n");
    WriteText(dir + "/b.txt", "bravo\n");
    ASSERT_EQ(Sh(dir, "lha a r.lzh a.txt b.txt"), 0);
    platform::ScriptedAnswerer answers;
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(dir + "/r.lzh")));
    // The document may list the members in either order, so the index of b.txt is looked up.
    const int b = doc.GetFullName(0) == "b.txt" ? 0 : 1;
    WhenShown([](QWidget *w) {
        auto *input = qobject_cast<QInputDialog *>(w);
        ASSERT_NE(input, nullptr);
        input->setTextValue(QStringLiteral("renamed.txt"));
        input->accept();
    });
    // Blocks until the callback above has typed the new name and accepted the input dialog.
    doc.RenameMembers(b);
    std::vector<std::string> names{doc.GetFullName(0), doc.GetFullName(1)};
    // Sorted because the rename may change the order of the list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "renamed.txt"}));
    // A separate tool reads the archive from disk, which shows that the file itself was changed
    // and not just the list in memory.
    EXPECT_NE(ShOut(dir, "lhasa l r.lzh").find("renamed.txt"), std::string::npos);
    // The content "bravo" proves that b.txt was renamed and that its data survived.
    EXPECT_EQ(ShOut(dir, "lhasa pq r.lzh renamed.txt"), "bravo\n");
}

}  // namespace
