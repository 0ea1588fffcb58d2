// The archiver and environment sheets on a settings record.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QTabWidget>

#include <filesystem>
#include <fstream>

#include "DialogTestUtil.h"
#include "dialogs/CPageArchGen.h"
#include "dialogs/CPageArchInq.h"
#include "dialogs/CPageCustGraph.h"
#include "dialogs/CPageCustStyle.h"
#include "dialogs/CPageCustText.h"
#include "dialogs/CPageCustTool.h"
#include "dialogs/OptionSheets.h"
#include "platform/DosPath.h"
#include "platform/MessageBox.h"

using namespace dialog_test;
namespace fs = std::filesystem;

namespace {

// The result is dereferenced unchecked, so the argument must be a DOS path on a drive that
// InitDrives has already set up.
std::string Native(const std::string &dos) { return *platform::ToNativePath(dos); }

// Each test gets its own settings record, loaded from a small INI file and installed as the global
// one while the test runs. Apart from the three archive options in that file and the editor path,
// the values the tests meet are the record's defaults.
class OptionSheets : public ::testing::Test {
protected:
    void SetUp() override {
        platform::InitDrives();
        const std::string ini = Native("T:\\sheets.ini");
        // The temporary stream is destroyed at the end of this statement, which closes the file,
        // so the text is written out before LoadSettings reads it.
        std::ofstream(ini, std::ios::trunc) << "[Archive Options]\nVersion=7\nWithPath=0\nOverWriteMode=2\n";
        settings = std::make_unique<AppSettings>(std::make_unique<SettingsStore>(ini));
        settings->LoadSettings();
        settings->m_toolPaths[kTextEditor] = "C:\\ed";  // resolved earlier in this run
        AppSettings::SetGlobal(settings.get());
    }
    void TearDown() override {
        // The fixture still owns the record here. Clearing the global pointer first means nothing
        // can reach the record through it once the member is destroyed.
        AppSettings::SetGlobal(nullptr);
        // Drops the extra D drive that the work drive test maps, so the next test begins with the
        // default drives.
        platform::InitDrives();
    }
    static QTabWidget *Tabs(QWidget *sheet) { return sheet->findChild<QTabWidget *>(); }
    std::unique_ptr<AppSettings> settings;
};

// The first round edits and accepts; the second reopens the sheet on the same record, finds the
// accepted tick and cancels. Each callback is registered before the sheet runs, since
// RunArchiverSheet returns only after a button has closed it.
TEST_F(OptionSheets, ArchiverSheetExchangesTheOptionsAndOpensOnItsFirstPage) {
    for (int round = 0; round < 2; ++round) {
        WhenShown([&](QWidget *w) {
            EXPECT_EQ(w->windowTitle(), U("アーカイバーの設定"));
            EXPECT_EQ(Tabs(w)->currentIndex(), 0);
            if (round == 0) {
                Tabs(w)->setCurrentIndex(1);  // left on the second page: the next opening is on the first again
                Tabs(w)->setCurrentIndex(0);
            }
            EXPECT_EQ(Tabs(w)->tabText(0), U("一般"));
            EXPECT_EQ(Tabs(w)->tabText(1), U("問い合わせ"));
            if (round == 1) {
                EXPECT_TRUE(Ticked(w, CPageArchGen::IDC_CHECKHEADERCRC));
                Click(w, dialog_parts::kIdCancel);
                return;
            }
            // These ticks are the loaded record seen through the controls: WithPath=0 leaves its
            // box clear, and OverWriteMode=2 ticks the button two ids after the first one.
            EXPECT_FALSE(Ticked(w, CPageArchGen::IDC_WITHPATH));
            EXPECT_TRUE(Ticked(w, CPageArchGen::IDC_ARCHTYPE + 1));
            EXPECT_TRUE(Ticked(w, CPageArchInq::IDC_OVERWRITEMODE + 2));
            Click(w, CPageArchGen::IDC_CHECKHEADERCRC);
            Click(w, CPageArchGen::IDC_ARCHTYPE);
            // OK is clicked while this page is showing, so the index check at the top of the
            // second round proves that the archiver sheet does not remember its page.
            Tabs(w)->setCurrentIndex(1);
            Click(w, CPageArchInq::IDC_NOINQ_NEWNAME);
            Click(w, CPageArchInq::IDC_OVERWRITEMODE);
            Click(w, dialog_parts::kIdOk);
        });
        EXPECT_EQ(RunArchiverSheet(nullptr, *settings), round == 0);
    }
    const ArchiveOptions o = settings->GetArchiveOptions();
    // Accepting the sheet raises Version from the loaded 7 to 100. WithPath was not clicked and
    // keeps its loaded 0.
    EXPECT_EQ(o.Version, 100);
    EXPECT_EQ(o.CheckHeaderCRC, 1);
    EXPECT_EQ(o.ArchType, 0);
    EXPECT_EQ(o.NoInquiryNewName, 1);
    EXPECT_EQ(o.OverWriteMode, 0);
    EXPECT_EQ(o.WithPath, 0);
    EXPECT_EQ(o.NoInquiryMkDir, 1);
}

// WithPath is clicked before the cancel, so a sheet that wrote clicks straight into the record
// would leave 1 here, and one that stamped the version on closing would replace the 7.
TEST_F(OptionSheets, ArchiverSheetCancelKeepsTheRecordAndItsVersion) {
    WhenShown([](QWidget *w) {
        Click(w, CPageArchGen::IDC_WITHPATH);
        Click(w, dialog_parts::kIdCancel);
    });
    EXPECT_FALSE(RunArchiverSheet(nullptr, *settings));
    EXPECT_EQ(settings->GetArchiveOptions().Version, 7);
    EXPECT_EQ(settings->GetArchiveOptions().WithPath, 0);
}

TEST_F(OptionSheets, EnvironmentSheetStoresItsPagesOnOkOnly) {
    ViewDisplayOptions view = DisplayOptionsOf(*settings);
    view.TabColumn = 8;  // the view's working copy, not the setting
    WhenShown([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), U("動作環境の設定"));
        const QStringList tabs{"一般", "ﾂｰﾙ", "ﾃｷｽﾄ", "画像"};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Tabs(w)->tabText(i), tabs[i]);
        EXPECT_TRUE(Ticked(w, CPageCustStyle::IDC_TAGMARK + 1));
        EXPECT_EQ(Text(w, CPageCustTool::IDC_EDITOR), U("C:\\ed"));
        Click(w, CPageCustStyle::IDC_NOQUESTION);
        Click(w, CPageCustStyle::IDC_TAGMARK);
        Click(w, CPageCustStyle::IDC_ACTONENTER + 1);
        Type(w, CPageCustStyle::IDC_HISTORYFILE, U("C:\\履歴.his"));
        Tabs(w)->setCurrentIndex(1);
        Type(w, CPageCustTool::IDC_JUMPOPTION, U("+"));
        Tabs(w)->setCurrentIndex(2);
        // The field shows the 8 from the view's copy that was passed in. After OK the typed 2 goes
        // to both the record and the view.
        EXPECT_EQ(Text(w, CPageCustText::IDC_TABCOLUMN), U("8"));
        Type(w, CPageCustText::IDC_TABCOLUMN, U("2"));
        Type(w, CPageCustText::IDC_RIGHTMARGIN, U("60"));  // the wrap width stays variable
        Click(w, CPageCustText::IDC_DISPCRCODE);
        Click(w, CPageCustText::IDC_ACTEDITKEY);
        Tabs(w)->setCurrentIndex(3);
        Click(w, CPageCustGraph::IDC_DECREASECOLOR);
        Click(w, CPageCustGraph::IDC_AUTORESIZE);
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_TRUE(RunEnvironmentSheet(nullptr, *settings, view));
    EXPECT_EQ(settings->NoQuestion, 1);
    EXPECT_EQ(settings->TagMarkType, 0);
    EXPECT_EQ(view.TagMarkType, 0);
    EXPECT_EQ(settings->ActOnEnter, 1);
    EXPECT_EQ(settings->m_historyFileName, S("C:\\履歴.his"));
    EXPECT_EQ(settings->JumpOption, "+");
    EXPECT_EQ(settings->m_toolPaths[kTextEditor], "C:\\ed");
    EXPECT_EQ(settings->TabColumn, 2);
    EXPECT_EQ(view.TabColumn, 2);
    // The typed 60 was dropped: with the margin mode left alone, both the record and the view hold
    // 80. The second run selects the mode one id further on, and then the same 60 is kept.
    EXPECT_EQ(settings->RightMargin, 80);
    EXPECT_EQ(view.RightMargin, 80);
    EXPECT_EQ(settings->DispCrCode, 1);
    EXPECT_EQ(settings->ActEditKey, 0);
    EXPECT_EQ(settings->DecreaseColor, 0);
    EXPECT_EQ(settings->AutoResize, 0);

    WhenShown([](QWidget *w) {
        EXPECT_EQ(Tabs(w)->currentIndex(), 3);  // the page last used
        Tabs(w)->setCurrentIndex(2);
        Click(w, CPageCustText::IDC_MARGINMODE + 1);
        Type(w, CPageCustText::IDC_RIGHTMARGIN, U("60"));
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_TRUE(RunEnvironmentSheet(nullptr, *settings, view));
    EXPECT_EQ(settings->MarginMode, 1);
    EXPECT_EQ(settings->RightMargin, 60);
    EXPECT_EQ(view.RightMargin, 60);
}

// The page index outlives the sheet and is updated on cancel as well, unlike the record and the
// view. It is therefore state carried from one run to the next, and a test that needs a certain
// page must select it.
TEST_F(OptionSheets, EnvironmentSheetCancelKeepsEverythingAndRemembersThePage) {
    ViewDisplayOptions view = DisplayOptionsOf(*settings);
    const ViewDisplayOptions before = view;
    const int32_t tab = settings->TabColumn, yomite = settings->UseYomite, noQuestion = settings->NoQuestion;
    const std::string history = settings->m_historyFileName;
    WhenShown([](QWidget *w) {
        Click(w, CPageCustStyle::IDC_NOQUESTION);
        Type(w, CPageCustStyle::IDC_HISTORYFILE, U("x"));
        Tabs(w)->setCurrentIndex(2);
        Click(w, CPageCustText::IDC_USEYOMITE);
        Type(w, CPageCustText::IDC_TABCOLUMN, U("3"));
        Click(w, dialog_parts::kIdCancel);
    });
    EXPECT_FALSE(RunEnvironmentSheet(nullptr, *settings, view));
    EXPECT_EQ(settings->TabColumn, tab);
    EXPECT_EQ(settings->UseYomite, yomite);
    EXPECT_EQ(settings->NoQuestion, noQuestion);
    EXPECT_EQ(settings->m_historyFileName, history);
    EXPECT_EQ(view.TabColumn, before.TabColumn);
    EXPECT_EQ(EnvironmentSheetPage(), 2);
    WhenShown([](QWidget *w) {
        EXPECT_EQ(Tabs(w)->currentIndex(), 2);
        Click(w, dialog_parts::kIdCancel);
    });
    RunEnvironmentSheet(nullptr, *settings, view);
}

// Each bad text is refused twice, by OK and by the switch of page. OK leaves the sheet open with
// the focus on the field, and both attempts stay on page 2. Cancel then closes without a further
// check, so exactly two messages are expected.
TEST_F(OptionSheets, TabColumnAndWrapWidthTakePositiveIntegersOnly) {
    struct Case {
        int field;
        const char *text;
    } cases[] = {{CPageCustText::IDC_TABCOLUMN, "abc"},
                 {CPageCustText::IDC_TABCOLUMN, "-4"},
                 {CPageCustText::IDC_TABCOLUMN, "0"},
                 {CPageCustText::IDC_RIGHTMARGIN, "7.5"},
                 {CPageCustText::IDC_RIGHTMARGIN, ""}};
    for (const Case &c : cases) {
        platform::ScriptedAnswerer answers;
        ViewDisplayOptions view = DisplayOptionsOf(*settings);
        WhenShown([&](QWidget *w) {
            Tabs(w)->setCurrentIndex(2);
            // The wrap width is checked even though the margin mode is untouched, the state in
            // which an accepted width is not stored.
            Type(w, c.field, U(c.text));
            Click(w, dialog_parts::kIdOk);
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(Tabs(w)->currentIndex(), 2);
            EXPECT_EQ(w->focusWidget(), Id(w, c.field));
            Tabs(w)->setCurrentIndex(0);  // leaving the page is refused too
            EXPECT_EQ(Tabs(w)->currentIndex(), 2);
            Click(w, dialog_parts::kIdCancel);
        });
        EXPECT_FALSE(RunEnvironmentSheet(nullptr, *settings, view));
        EXPECT_EQ(answers.Texts(), (std::vector<std::string>(2, S("正の整数を入力してください。")))) << c.text;
    }
}

TEST_F(OptionSheets, WorkDriveListShowsTheFixedDrivesWithTheWorkDrive) {
    fs::create_directories(Native("T:\\ddrive"));
    platform::InitDrives({{'D', Native("T:\\ddrive")}});
    for (char work : {'D', 'd', char(0), 'Q'}) {
        settings->m_workDrive = work;
        ViewDisplayOptions view = DisplayOptionsOf(*settings);
        WhenShown([&](QWidget *w) {
            // The sheet reopens on the page last used, which an earlier test may have left
            // elsewhere.
            Tabs(w)->setCurrentIndex(0);
            auto *drives = Id<QComboBox>(w, CPageCustStyle::IDC_WORKDRIVE);
            QStringList items;
            for (int i = 0; i < drives->count(); ++i) items << drives->itemText(i);
            EXPECT_EQ(items, (QStringList{"[-C-]", "[-D-]", "[-T-]", "[-Z-]"}));
            // Without a work drive the temporary folder's drive is the work drive; an unlisted one
            // selects the first fixed drive.
            const char *want = work == 'Q' ? "[-C-]" : work ? "[-D-]" : "[-T-]";
            EXPECT_EQ(drives->currentText(), U(want)) << work;
            Click(w, dialog_parts::kIdOk);
        });
        ASSERT_TRUE(RunEnvironmentSheet(nullptr, *settings, view));
        // After Q the list has shown [-C-] and OK was accepted, yet the record still holds Q;
        // likewise d is not turned into D.
        EXPECT_EQ(settings->m_workDrive, work);  // the list stores nothing
    }
}

TEST_F(OptionSheets, BrowsedToolPathsAreStoredInLowerCase) {
    fs::create_directories(Native("C:\\tools"));
    fs::create_directories(Native("C:\\Mixed"));
    for (const char *f : {"C:\\tools\\myedit", "C:\\Mixed\\Viewer"}) {
        std::ofstream(Native(f)) << "#!/bin/sh\n";
        fs::permissions(Native(f), fs::perms::owner_all);
    }
    // StoredPath lowers the whole path only where the result still names a file. C:\tools\myedit
    // can be lowered throughout, while for C:\Mixed\Viewer only the drive letter changes, since
    // native names are case-sensitive here.
    const std::pair<const char *, const char *> stored[] = {
        {"C:\\tools\\myedit", "c:\\tools\\myedit"},
        {"C:\\Mixed\\Viewer", "c:\\Mixed\\Viewer"},  // lower case would name nothing here
    };
    for (auto [path, want] : stored) EXPECT_EQ(CPageCustTool::StoredPath(path), want) << path;

    ViewDisplayOptions view = DisplayOptionsOf(*settings);
    WhenShown([&](QWidget *w) {
        Tabs(w)->setCurrentIndex(1);
        Type(w, CPageCustTool::IDC_EDITOR, U("C:\\TOOLS\\MYEDIT"));
        // The handler for the file dialog has to be in place before the browse click, because the
        // click runs that dialog and continues only when it closes.
        WhenShown([&](QWidget *f) {
            auto *files = qobject_cast<QFileDialog *>(f);
            ASSERT_TRUE(files);
            EXPECT_EQ(files->windowTitle(), U("エディターの登録"));
            EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFile);
            files->selectFile(QString::fromStdString(Native("C:\\tools\\myedit")));
            // QFileDialog declares accept protected. Through QDialog it is public, and being
            // virtual it still runs the file dialog's own version.
            static_cast<QDialog *>(files)->accept();
        });
        Click(w, CPageCustTool::IDC_BROWSE_EDITOR);
        EXPECT_EQ(Text(w, CPageCustTool::IDC_EDITOR), U("c:\\tools\\myedit"));
        WhenShown([&](QWidget *f) {
            EXPECT_EQ(f->windowTitle(), U("外部ページャーの登録"));
            static_cast<QDialog *>(f)->reject();
        });
        Type(w, CPageCustTool::IDC_TEXTPAGER, U("C:\\Mixed\\Viewer"));
        Click(w, CPageCustTool::IDC_BROWSE_PAGER);
        EXPECT_EQ(Text(w, CPageCustTool::IDC_TEXTPAGER), U("C:\\Mixed\\Viewer"));  // cancelled: as typed
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_TRUE(RunEnvironmentSheet(nullptr, *settings, view));
    EXPECT_EQ(settings->m_toolPaths[kTextEditor], "c:\\tools\\myedit");
    // Typed text is stored as it stands, capital drive letter included; lower-casing belongs to a
    // browse that was accepted.
    EXPECT_EQ(settings->m_toolPaths[kTextPager], "C:\\Mixed\\Viewer");
}

}  // namespace
