// The folder dialogs: extract and self-extracting archive with the path history, and the folder browser.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "DialogTestUtil.h"
#include "dialogs/CDlgExtract.h"
#include "dialogs/CDlgFolderBrowse.h"
#include "dialogs/CDlgMakeSfx.h"
#include "dialogs/FolderImages.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "settings/AppSettings.h"

using namespace dialog_test;
namespace fs = std::filesystem;

namespace {

// Drives the folder dialogs through their real widgets, on DOS paths that Native turns into native
// ones. A dialog test sets the dialog's members, queues its clicks and checks with WhenShown, then
// calls DoModal, which runs the queued action inside its own event loop; queueing after DoModal
// would be too late. Afterwards the test checks the members and, in some cases, the history file.
// The fixture gives each test new settings, a C:\arc holding only sub, and no history file. Native
// dereferences the conversion result directly, so its argument must be a path that can be
// converted.
std::string Native(const std::string &dos) { return *platform::ToNativePath(dos); }

// Opens in binary so that line ends arrive as stored, then drops one '\r' per line: "C:\arc\r\n"
// gives "C:\arc". A file that cannot be opened gives an empty vector, because the first getline
// fails.
std::vector<std::string> ReadLines(const std::string &dosFile) {
    std::ifstream in(Native(dosFile), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The fixture owns the settings, while the global pointer set in SetUp only refers to them.
class FolderDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The drives come before any call of Native, since the settings file and the folders below
        // are all named by drive letter.
        platform::InitDrives();
        settings = std::make_unique<AppSettings>(std::make_unique<SettingsStore>(Native("T:\\settings.ini")));
        settings->LoadSettings();
        AppSettings::SetGlobal(settings.get());
        // Leftovers of an earlier test go first: the browser test counts exactly one child under
        // C:\arc.
        fs::remove_all(Native("C:\\arc"));
        fs::create_directories(Native("C:\\arc\\sub"));
        // Removing a file that does not exist is no error here, so the first test needs no special
        // case.
        fs::remove(Native(kHistory));
    }
    // Runs before the fixture's members are destroyed, so the global pointer never outlasts the
    // settings it refers to.
    void TearDown() override { AppSettings::SetGlobal(nullptr); }

    static constexpr const char *kHistory = "T:\\paths.his";
    std::unique_ptr<AppSettings> settings;
};

// The file name is cut off and the folder keeps a closing '\', except that a file in the drive's
// root leaves only "D:" and a bare name leaves nothing. A '/' also separates, but only the last
// one is replaced: "C:/x/y.lzh" gives "C:/x\". In code page 932 the second byte of 表 is 0x5C, the
// same as '\', so the search must step by characters, not bytes.
TEST_F(FolderDialogs, ArchiveFolderCut) {
    const std::pair<const char *, const char *> cases[] = {
        {"D:\\a.lzh", "D:"},  {"C:\\dir\\a.lzh", "C:\\dir\\"}, {"C:/x/y.lzh", "C:/x\\"},
        {"a.lzh", ""},        {"C:\\表\\a.lzh", "C:\\表\\"},  // the second byte of 表 is no separator
        {"C:\\表.lzh", "C:"},
    };
    for (auto [path, folder] : cases) EXPECT_EQ(CFolderDialogBase::ArchiveFolder(S(path)), S(folder)) << path;
}

// The folder takes three forms on its way: "C:" in the field and in m_fallback, "C:\" in m_folder
// once OK completes it, and "C:\" again as the first history line.
TEST_F(FolderDialogs, ExtractFromDriveRootCompletesTheFolderAndHeadsTheHistory) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // dialog reads it.
    std::ofstream(Native(kHistory), std::ios::binary) << "C:\\arc\\sub\r\nC:\\gone\r\n";
    CDlgExtract dlg;
    dlg.m_historyFile = kHistory;
    dlg.m_folder = "C:\\a.lzh";
    WhenShown([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), U("圧縮ファイルの解凍"));
        auto *combo = Id<QComboBox>(w, CDlgExtract::IDC_EXTRACT_FOLDER);
        EXPECT_EQ(combo->currentText(), U("C:"));  // the drive letter and colon, without '\'
        ASSERT_EQ(combo->count(), 2);              // a folder that is gone is dropped
        EXPECT_EQ(combo->itemText(1), U("C:\\arc\\sub\\"));
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_folder, "C:\\");
    EXPECT_EQ(dlg.m_fallback, "C:");
    // Stored entries carry no closing '\' unless they are a root: the list shows "C:\arc\sub\" but
    // the file keeps "C:\arc\sub". The folder just accepted goes to the front.
    EXPECT_EQ(ReadLines(kHistory), (std::vector<std::string>{"C:\\", "C:\\arc\\sub"}));
}

TEST_F(FolderDialogs, UnreadableAndUnwritableHistoryIsIgnored) {
    CDlgExtract dlg;
    dlg.m_historyFile = "Q:\\nowhere\\paths.his";  // a drive that is not mapped
    dlg.m_folder = "C:\\arc\\x.lzh";
    WhenShown([](QWidget *w) {
        auto *combo = Id<QComboBox>(w, CDlgExtract::IDC_EXTRACT_FOLDER);
        // With no history to read, the list holds just the folder cut from m_folder.
        EXPECT_EQ(combo->count(), 1);
        EXPECT_EQ(combo->currentText(), U("C:\\arc\\"));
        Click(w, dialog_parts::kIdOk);
    });
    // Failing to write the history must not turn OK into a refusal.
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_folder, "C:\\arc\\");
}

// The no-inquiry box starts ticked only if all four NoInquiry options are set and OverWriteMode is
// not 1. The first three cases vary the mode, the other four clear one option each.
TEST_F(FolderDialogs, ExtractTakesTheArchiveOptions) {
    struct Case {
        int mkdir, remove, newName, diskSpace, overWrite;
        int want;
    } cases[] = {
        {1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 2, 1}, {1, 1, 1, 1, 1, 0},  // asking to overwrite keeps the inquiries
        {0, 1, 1, 1, 0, 0}, {1, 0, 1, 1, 0, 0}, {1, 1, 0, 1, 0, 0}, {1, 1, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Starts from the stored options, so fields the test does not name keep their values.
        ArchiveOptions o = settings->GetArchiveOptions();
        o.NoInquiryMkDir = c.mkdir;
        o.NoInquiryRemove = c.remove;
        o.NoInquiryNewName = c.newName;
        o.NoInquiryDiskSpace = c.diskSpace;
        o.OverWriteMode = c.overWrite;
        o.WithPath = 0;
        o.NoCheckTime = 1;
        settings->SetArchiveOptions(o);
        // The dialog is made after the options are stored, so it sees this case's values.
        CDlgExtract dlg;
        dlg.m_historyFile = kHistory;
        dlg.m_folder = "C:\\arc\\x.lzh";
        WhenShown([&](QWidget *w) {
            EXPECT_EQ(Ticked(w, CDlgExtract::IDC_EXTRACT_NOINQUIRY), c.want == 1);
            EXPECT_FALSE(Ticked(w, CDlgExtract::IDC_EXTRACT_WITHPATH));
            EXPECT_TRUE(Ticked(w, CDlgExtract::IDC_EXTRACT_NOCHECKTIME));
            Click(w, CDlgExtract::IDC_EXTRACT_OPENFOLDER);
            Click(w, dialog_parts::kIdOk);
        });
        ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_noInquiry, c.want);
        EXPECT_EQ(dlg.m_withPath, 0);
        EXPECT_EQ(dlg.m_noCheckTime, 1);
        // One click gives 1, so the open-folder box starts unticked whatever the archive options
        // say.
        EXPECT_EQ(dlg.m_openFolder, 1);
        EXPECT_EQ(dlg.m_folder, "C:\\arc\\");
    }
}

// Two modal loops are nested here. OK on an empty field opens the browser, the inner action closes
// it, and only then does the outer action go on.
TEST_F(FolderDialogs, EmptyFolderOpensTheBrowserOnTheArchiveFolder) {
    CDlgExtract dlg;
    dlg.m_historyFile = kHistory;
    dlg.m_folder = "C:\\arc\\x.lzh";
    bool browsed = false;
    WhenShown([&](QWidget *w) {
        Type(w, CDlgExtract::IDC_EXTRACT_FOLDER, U(""));
        // Queued before OK is clicked, because that click does not return until the browser has
        // closed. By then the active modal widget is the browser, so b is not the extract dialog.
        WhenShown([&](QWidget *b) {
            browsed = true;
            EXPECT_EQ(b->windowTitle(), U("フォルダーの参照"));
            EXPECT_EQ(Id<QLabel>(b, CDlgFolderBrowse::IDC_BROWSE_PATH)->text(), U("C:\\arc\\"));
            auto *tree = Id<QTreeWidget>(b, CDlgFolderBrowse::IDC_BROWSE_TREE);
            ASSERT_TRUE(tree->currentItem());
            ASSERT_EQ(tree->currentItem()->childCount(), 1);
            // The current item is arc and its single child is sub; choosing it makes the result
            // "C:\arc\sub\".
            tree->setCurrentItem(tree->currentItem()->child(0));
            Click(b, dialog_parts::kIdOk);
        });
        Click(w, dialog_parts::kIdOk);
        // The dialog stays open with the browser's folder.
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(Text(w, CDlgExtract::IDC_EXTRACT_FOLDER), U("C:\\arc\\sub\\"));
        // The OK that opened the browser did not accept the dialog, so it has to be closed here
        // for DoModal to return.
        Click(w, dialog_parts::kIdCancel);
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(browsed);
    EXPECT_FALSE(fs::exists(Native(kHistory)));  // Cancel writes no history
}

TEST_F(FolderDialogs, BrowseButtonCancelledKeepsTheFolder) {
    CDlgMakeSfx dlg;
    dlg.m_historyFile = kHistory;
    dlg.m_folder = "C:\\arc\\x.lzh";
    // A value other than 0, to show that opening the dialog does not take over the previous kind.
    dlg.m_sfxKind = 2;
    WhenShown([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), U("自己解凍書庫の作成"));
        EXPECT_TRUE(Ticked(w, CDlgMakeSfx::IDC_SFX_KIND));  // the kind starts at 0 every time
        WhenShown([](QWidget *b) { Click(b, dialog_parts::kIdCancel); });
        Click(w, CDlgMakeSfx::IDC_BROWSE);
        EXPECT_EQ(Text(w, CDlgMakeSfx::IDC_SFX_FOLDER), U("C:\\arc\\"));
        // The kind's radio buttons have consecutive ids, and m_sfxKind is the offset from the
        // first: IDC_SFX_KIND + 1 gives 1.
        Click(w, CDlgMakeSfx::IDC_SFX_KIND + 1);
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_sfxKind, 1);
    EXPECT_EQ(dlg.m_folder, "C:\\arc\\");
    EXPECT_EQ(ReadLines(kHistory), (std::vector<std::string>{"C:\\arc"}));
}

// Looks only at direct children and compares with case, so "beta" would not find "Beta". Returns
// null if there is no match.
QTreeWidgetItem *Child(QTreeWidgetItem *item, const char *text) {
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == U(text)) return item->child(i);
    return nullptr;
}

// Keeps the tree's order, so comparing the result also checks the sorting.
QStringList Children(QTreeWidgetItem *item) {
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
    return names;
}

// Compares pixels, since two pixmaps with the same picture are still separate objects. Both sides
// are taken at the folder images' size.
bool SameImage(const QIcon &icon, int image) {
    return icon.pixmap(folder_images::kWidth, folder_images::kHeight).toImage() ==
           folder_images::Image(image).toImage();
}

// Of the entries made in C:\tree, only alpha, Beta and leaf may appear. The read-only, archive and
// dot-named folders and the plain file are left out.
TEST_F(FolderDialogs, BrowserWalksThePathAndShowsOnlyPlainFolders) {
    fs::remove_all(Native("C:\\tree"));
    for (const char *f : {"C:\\tree\\Beta\\deep\\deeper", "C:\\tree\\alpha", "C:\\tree\\locked", "C:\\tree\\archived",
                          "C:\\tree\\.hidden", "C:\\tree\\leaf"})
        fs::create_directories(Native(f));
    std::ofstream(Native("C:\\tree\\file.txt")) << "x";
    chmod(Native("C:\\tree\\locked").c_str(), 0555);  // read-only
    ASSERT_TRUE(platform::SetFileAttributes("C:\\tree\\archived",
                                            platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_ARCHIVE));
    // Makes sure the archive bit was really stored; otherwise the folder would be listed and the
    // failure would seem to lie in the browser.
    ASSERT_EQ(platform::GetFileAttributes("C:\\tree\\archived"),
              platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_ARCHIVE);

    CDlgFolderBrowse dlg;
    // Wrong case, '/' as separator and no closing '\': the browser must still find C:\tree\Beta.
    dlg.m_path = "c:/TREE/beta";
    WhenShown([](QWidget *w) {
        auto *tree = Id<QTreeWidget>(w, CDlgFolderBrowse::IDC_BROWSE_TREE);
        QStringList drives;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) drives << tree->topLevelItem(i)->text(0);
        EXPECT_EQ(drives, (QStringList{"C:", "T:", "Z:"}));
        QTreeWidgetItem *c = tree->topLevelItem(0), *z = tree->topLevelItem(2);
        EXPECT_TRUE(SameImage(c->icon(0), folder_images::kFixedDrive));
        // Other drives carry one placeholder until they are expanded.
        ASSERT_EQ(z->childCount(), 1);
        EXPECT_EQ(z->child(0)->text(0), U("."));
        QTreeWidgetItem *treeItem = Child(c, "tree");
        ASSERT_TRUE(treeItem);
        EXPECT_TRUE(treeItem->isExpanded());
        EXPECT_TRUE(SameImage(treeItem->icon(0), folder_images::kOpenFolder));
        // The order ignores case; by byte value "Beta" would come before "alpha".
        EXPECT_EQ(Children(treeItem), (QStringList{"alpha", "Beta", "leaf"}));
        QTreeWidgetItem *beta = Child(treeItem, "Beta");
        EXPECT_EQ(tree->currentItem(), beta);
        EXPECT_EQ(Children(beta), QStringList{"deep"});  // loaded so that Beta shows its expand button
        EXPECT_EQ(Child(treeItem, "leaf")->childCount(), 0);
        // The path takes the items' spelling; the process's current folder follows it.
        EXPECT_EQ(Id<QLabel>(w, CDlgFolderBrowse::IDC_BROWSE_PATH)->text(), U("C:\\tree\\Beta\\"));
        EXPECT_TRUE(platform::EqualNoCase(platform::GetCurrentDirectory(), "C:\\tree\\beta"));

        // Expanding an item reads one level further down: deep receives its child deeper, and the
        // current folder moves on to deep.
        beta->setExpanded(true);
        EXPECT_EQ(Children(Child(beta, "deep")), QStringList{"deeper"});
        EXPECT_TRUE(platform::EqualNoCase(platform::GetCurrentDirectory(), "C:\\tree\\Beta\\deep"));
        treeItem->setExpanded(false);
        EXPECT_TRUE(SameImage(treeItem->icon(0), folder_images::kClosedFolder));

        z->setExpanded(true);
        EXPECT_TRUE(Child(z, "tmp") || Child(z, "usr"));
        // Expanding replaces the placeholder with the drive's real folders.
        EXPECT_FALSE(Child(z, "."));
        EXPECT_TRUE(SameImage(z->icon(0), folder_images::kFixedDrive));  // drives keep their picture

        // Selecting an item is enough to change the path; it need not be expanded.
        tree->setCurrentItem(Child(treeItem, "alpha"));
        EXPECT_EQ(Id<QLabel>(w, CDlgFolderBrowse::IDC_BROWSE_PATH)->text(), U("C:\\tree\\alpha\\"));
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_path, "C:\\tree\\alpha\\");
    // Gives write permission back, so that the folder does not stay read-only after the test.
    chmod(Native("C:\\tree\\locked").c_str(), 0755);
}

TEST_F(FolderDialogs, BrowserPathOnAnUnlistedDriveHasNoCurrentItem) {
    CDlgFolderBrowse dlg;
    dlg.m_path = "Q:\\somewhere";
    WhenShown([](QWidget *w) {
        auto *tree = Id<QTreeWidget>(w, CDlgFolderBrowse::IDC_BROWSE_TREE);
        EXPECT_EQ(tree->topLevelItemCount(), 3);
        EXPECT_FALSE(tree->currentItem());
        // One child each means that no drive was read: all still hold just their placeholder.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) EXPECT_EQ(tree->topLevelItem(i)->childCount(), 1);
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    // The path is returned although nothing in the tree matches it, completed with a closing '\'.
    EXPECT_EQ(dlg.m_path, "Q:\\somewhere\\");
}

// An entry passes only if the directory bit is its sole attribute, so ro (read-only) and sys
// (system) drop out. The names come back sorted and without their path: b was created first, yet A
// leads.
TEST_F(FolderDialogs, ListFoldersTakesExactlyDirectories) {
    fs::remove_all(Native("C:\\list"));
    for (const char *f : {"C:\\list\\b", "C:\\list\\A", "C:\\list\\ro", "C:\\list\\sys"})
        fs::create_directories(Native(f));
    chmod(Native("C:\\list\\ro").c_str(), 0555);
    ASSERT_TRUE(platform::SetFileAttributes("C:\\list\\sys",
                                            platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(CDlgFolderBrowse::ListFolders("C:\\list\\"), (std::vector<std::string>{"A", "b"}));
    chmod(Native("C:\\list\\ro").c_str(), 0755);
}

}  // namespace
