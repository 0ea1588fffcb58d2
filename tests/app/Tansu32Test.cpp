// The real program started and ended with a private home, plus its in-process pieces.
#include "app/AboutDlg.h"
#include "app/CommandLine.h"
#include "app/MainFrame.h"
#include "app/TansuApp.h"
#include "archive/TansuDoc.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/qt/Commands.h"
#include "screen/TansuView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Creates the process's single QApplication on first use and keeps it for good. It is static
// together with its arguments because QApplication holds references to argc and argv for its whole
// life; widgets may be made after the first call.
QApplication &App() {
    static int argc = 1;
    static char name[] = "test_tansu32";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// A fresh home for one run of the program.
struct Home {
    // Clears what an earlier run under the same name left, so that checks for a present or absent
    // settings file speak for this run alone. HOME must be set, and tests need distinct names to
    // stay apart.
    explicit Home(const std::string &name) : root(std::string(std::getenv("HOME")) + "/" + name) {
        fs::remove_all(root);
        fs::create_directories(root + "/tmp");
    }
    std::string Ini() const { return root + "/.config/Kinoko/Tansu32.ini"; }
    // The child inherits the rest of the surroundings; the home, configuration and temporary
    // folders are redirected below root, which is why Ini() finds the file the program writes.
    // Leak detection is off unless ASAN_OPTIONS is given, because a leak report would change the
    // exit code.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(root));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "/.config"));
        env.insert("TMPDIR", QString::fromStdString(root + "/tmp"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (!env.contains("ASAN_OPTIONS")) env.insert("ASAN_OPTIONS", "detect_leaks=0");
        return env;
    }
    // Runs tansu32 to its end; the exit code.
    int Run(const QStringList &arguments, std::string *output = nullptr, std::string *errors = nullptr) const {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(QStringLiteral(TANSU_BIN_DIR "/tansu32"), arguments);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (output) *output = p.readAllStandardOutput().toStdString();
        if (errors) *errors = p.readAllStandardError().toStdString();
        // A crash yields -1, so it cannot pass for one of the codes 0 and 1 that the tests expect.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    platform::IniFile ReadIni() const {
        platform::IniFile ini;
        // ASSERT_TRUE would not compile in a function that returns a value; a failed load is noted
        // here and the caller goes on with what was read.
        EXPECT_TRUE(ini.Load(Ini()));
        return ini;
    }
    std::string root;
};

// Section and key pairs the program has to write during a first start, checked for presence. Keys
// that depend on use, such as those of Tools and Yomite, are left out: the test expects them to be
// absent.
const char *const kEveryKey[][2] = {
    {"Command", "Version"},
    {"Command", "ActOnEnter"},
    {"Command", "NoQuestion"},
    {"Command", "SfxType"},
    {"Form Position", "LocX"},
    {"Form Position", "LocY"},
    {"Form Position", "Width"},
    {"Form Position", "Height"},
    {"ViewMode", "PagerEnabled"},
    {"ViewMode", "UseLhaDecode"},
    {"ViewMode", "UseYomite"},
    {"ViewMode", "TabColumn"},
    {"ViewMode", "RightMargin"},
    {"ViewMode", "MarginMode"},
    {"ViewMode", "DispCrCode"},
    {"ViewMode", "UnderLine"},
    {"ViewMode", "ActEditKey"},
    {"ViewMode", "DecreaseColor"},
    {"ViewMode", "AutoResize"},
    {"Display", "Language"},
    {"Display", "DoubleLine"},
    {"Display", "RoundRect"},
    {"Display", "TagMarkType"},
    {"Fonts", "FontCustEnabled"},
    {"History", "FileName"},
    {"Colors", "BackGround"},
    {"Colors", "TextColorNrm"},
    {"Colors", "TextColorInc"},
    {"Colors", "TextColorAbs"},
    {"Colors", "TitleColor"},
    {"Colors", "ClockColor"},
    {"Colors", "LineColor"},
    {"Colors", "InfoTitle"},
    {"Colors", "InfoText"},
    {"Colors", "ViewText"},
    {"Colors", "TagMark"},
    {"Colors", "CrEofMark"},
    {"Colors", "KeyGuidFG"},
    {"Colors", "KeyGuidBG"},
    {"Colors", "WindowText"},
    {"Colors", "UnderLine"},
    {"Archive Options", "Version"},
    {"Archive Options", "WithPath"},
    {"Archive Options", "NoCheckTime"},
    {"Archive Options", "UseTimeStump"},
    {"Archive Options", "PackArchive"},
    {"Archive Options", "NoReplaceReadOnly"},
    {"Archive Options", "NoInquiryMkDir"},
    {"Archive Options", "NoInquiryRemove"},
    {"Archive Options", "NoInquiryNewName"},
    {"Archive Options", "NoInquiryDiskSpace"},
    {"Archive Options", "CheckHeaderCRC"},
    {"Archive Options", "OverWriteMode"},
    {"Archive Options", "GraphType"},
    {"Archive Options", "ArchType"},
    {"Picture", "TypeBmp"},
    {"Picture", "TypeDib"},
    {"Picture", "TypeRle"},
    {"Picture", "TypeIco"},
    {"Picture", "TypeGif"},
    {"Picture", "TypeJpeg"},
    {"Picture", "TypeMag"},
    {"Picture", "TypePi"},
    {"Picture", "TypePic"},
    {"Picture", "TypeP2"},
    {"Picture", "TypeTiff"},
    {"Picture", "TypeXld4"},
    {"Picture", "TypeRas"},
};

}  // namespace

// Runs the real program twice in one home: the first run has to create the whole settings file,
// then the file is edited by hand, and the second run has to take over the edits and write them
// back.
TEST(Tansu32, FirstStartWritesEveryKeySecondStartReadsThemBack) {
    Home home("first");
    ASSERT_EQ(home.Run({"--quit-after-start"}), 0);
    platform::IniFile ini = home.ReadIni();
    for (const auto &k : kEveryKey) EXPECT_TRUE(ini.Get(k[0], k[1])) << k[0] << "/" << k[1];
    EXPECT_EQ(ini.Get("Command", "Version"), "101");
    EXPECT_EQ(ini.Get("Colors", "KeyGuidBG"), "00,00,ff");
    EXPECT_EQ(ini.Get("Form Position", "LocX") == std::nullopt, false);
    EXPECT_EQ(ini.FindSection("Tools"), nullptr);  // no tool used
    EXPECT_EQ(ini.Get("Fonts", "DefaultFont"), std::nullopt);
    EXPECT_EQ(ini.Get("WorkInfo", "WorkDrive"), std::nullopt);
    EXPECT_EQ(ini.FindSection("Yomite"), nullptr);  // viewer never opened
    // The mask drops everything but the permission bits; what remains has to be exactly 0600, so
    // neither group nor others can read the settings.
    EXPECT_EQ(fs::status(home.Ini()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Stored values of the user's own, read back and written again at the next exit.
    std::ofstream(home.Ini(), std::ios::app) << "\n[Command]\nVersion=7\n[Colors]\nBackGround=FF,80,00\n"
                                                "[Archive Options]\nVersion=7\n[ViewMode]\nTabColumn=8\n"
                                                "[WorkInfo]\nWorkDrive=Dxyz\n[Tools]\nText Editor=/no/such/editor\n";
    ASSERT_EQ(home.Run({"--quit-after-start"}), 0);
    ini = home.ReadIni();
    // The second exit treats the edits differently: Command/Version is set back from 7 to 101
    // while the other Version stays 7, FF becomes lower-case ff, and "Dxyz" shrinks to the drive
    // letter D.
    EXPECT_EQ(ini.Get("Command", "Version"), "101");
    EXPECT_EQ(ini.Get("Colors", "BackGround"), "ff,80,00");
    EXPECT_EQ(ini.Get("Archive Options", "Version"), "7");
    EXPECT_EQ(ini.Get("ViewMode", "TabColumn"), "8");
    EXPECT_EQ(ini.Get("WorkInfo", "WorkDrive"), "D");
    EXPECT_EQ(ini.Get("Tools", "Text Editor"), "/no/such/editor");  // never resolved in this run: untouched
}

// Dump and screenshot runs must not create a settings file. One home serves the five runs, so the
// single check at the end covers the failing ones too.
TEST(Tansu32, RenderingLeavesTheSettingsAlone) {
    Home home("render");
    std::string text;
    ASSERT_EQ(home.Run({"--dump-screen"}, &text), 0);
    EXPECT_FALSE(text.empty());
    std::string png = home.root + "/screen.png";
    ASSERT_EQ(home.Run({"--screenshot", QString::fromStdString(png)}), 0);
    EXPECT_GT(fs::file_size(png), 100u);
    std::string sample = TANSU_SOURCE_DIR "/res/samples/sample.lzh";
    ASSERT_EQ(home.Run({"--dump-screen", QString::fromStdString(sample)}, &text), 0);
    // The screen pads the name part to eight columns: "readme" has six letters, so two blanks
    // stand before ".txt".
    EXPECT_NE(text.find("readme  .txt"), std::string::npos) << text;
    // A file that cannot be opened ends the program after the document's message, with a line
    // that names the file.
    std::string errors;
    EXPECT_EQ(home.Run({"--dump-screen", QString::fromStdString(home.root + "/missing.lzh")}, nullptr, &errors), 1);
    EXPECT_NE(errors.find("tansu32: " + home.root + "/missing.lzh: 指定されたファイルは存在しません\n"),
              std::string::npos)
        << errors;
    std::ofstream(home.root + "/notarchive.lzh") << "just text\n";
    EXPECT_EQ(home.Run({"--dump-screen", QString::fromStdString(home.root + "/notarchive.lzh")}, nullptr, &errors), 1);
    EXPECT_NE(errors.find("tansu32: " + home.root + "/notarchive.lzh: 指定されたファイルは書庫ではありません。\n"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(home.Ini()));
}

TEST(Tansu32, KeyReplayRunsCommandsBeforeRendering) {
    Home home("keys");
    const std::string archive = home.root + "/k.lzh";
    // The replayed keys delete a member, so they work on a copy and leave the shared sample whole.
    fs::copy_file(TANSU_SOURCE_DIR "/res/samples/sample.lzh", archive);
    std::string before;
    ASSERT_EQ(home.Run({"--dump-screen", QString::fromStdString(archive)}, &before), 0);
    // Space tags the first member; D asks, Enter answers the question's default (Yes), the
    // member is gone from the archive and the screen; Ctrl+K opens the wildcard dialog, whose
    // field takes the typed pattern, and Enter selects.
    std::string text;
    ASSERT_EQ(home.Run({"--keys", "Space D Enter Ctrl+K Ctrl+A *.TXT Enter", "--dump-screen",
                        QString::fromStdString(archive)},
                       &text),
              0);
    EXPECT_NE(text, before);
    // Reads the number behind the label for the count of files; atoi skips the blanks. A missing
    // label gives -1, and if it is missing from both screens the comparison fails, as -1 is not
    // -2.
    const auto count = [](const std::string &screen) {
        const std::size_t at = screen.find("圧縮ﾌｧｲﾙ数 :");
        return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + std::string("圧縮ﾌｧｲﾙ数 :").size());
    };
    EXPECT_EQ(count(text), count(before) - 1) << text;
    EXPECT_NE(text.find("ﾀｸﾞﾌｧｲﾙ数 :   2"), std::string::npos) << text;  // the two .txt members
    EXPECT_EQ(text.find("readme  .txt"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(home.Ini()));
    // A screenshot with a dialog still open shows the pressed key cell; the dialog is cancelled.
    const std::string png = home.root + "/u.png";
    ASSERT_EQ(home.Run({"--keys", "U", "--screenshot", QString::fromStdString(png), QString::fromStdString(archive)}),
              0);
    EXPECT_GT(fs::file_size(png), 100u);
    EXPECT_EQ(home.Run({"--keys", "Ctrl+Nokey", "--dump-screen", QString::fromStdString(archive)}), 1);
}

// Packs 46 small files, F10.TXT to F55.TXT, more than one column holds, and checks that the list
// flows into a second one. The lha command has to be on the search path.
TEST(Tansu32, LongListOpenedAtStartShowsTwoColumns) {
    Home home("columns");
    fs::create_directories(home.root + "/src");
    std::string names;
    for (int i = 10; i < 56; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        std::ofstream(home.root + "/src/" + name) << i;
        names += " " + name;
    }
    const std::string archive = home.root + "/long.lzh";
    // Changing into the folder first keeps the folder part out of the member names. The && lets a
    // failed cd show up as a nonzero status too.
    ASSERT_EQ(std::system(("cd '" + home.root + "/src' && lha a '" + archive + "'" + names + " >/dev/null").c_str()),
              0);
    // The real window (a key replay), laid out at its shown size: both columns are filled.
    std::string text;
    ASSERT_EQ(home.Run({"--keys", "Down", "--dump-screen", QString::fromStdString(archive)}, &text), 0);
    std::istringstream lines(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_GT(rows.size(), 5u);
    EXPECT_NE(rows[4].find("F10"), std::string::npos) << text;
    // F10 and F30 on one line mean twenty entries to a column: the second column starts at 10 +
    // 20.
    EXPECT_NE(rows[4].find("F30"), std::string::npos) << text;
}

// An uncaught SIGTERM would kill the process and count as a crash; a normal exit with a settings
// file shows that the program caught it and ended in the ordinary way. The home starts empty, so
// the file comes from this run.
TEST(Tansu32, TerminationSignalStillWritesTheSettings) {
    Home home("sigterm");
    QProcess p;
    p.setProcessEnvironment(home.Environment());
    p.start(QStringLiteral(TANSU_BIN_DIR "/tansu32"), {});
    ASSERT_TRUE(p.waitForStarted());
    // The wait is expected to time out, so its result is ignored; the state check after it makes
    // sure the program did not end by itself.
    p.waitForFinished(1500);  // let it reach the event loop
    ASSERT_EQ(p.state(), QProcess::Running);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(home.ReadIni().Get("Command", "Version"), "101");
}

TEST(Tansu32App, CommandLineParsing) {
    std::string home = std::getenv("HOME");
    fs::create_directories(home + "/args");
    std::ofstream(home + "/args/表.lzh") << "x";
    // Drive C: stands for the home here, so this is the folder of the test files. The loop sets
    // the process's own current folder to the same place, and a bare a.lzh has to come out as
    // C:\args\a.lzh.
    platform::SetCurrentDirectory("C:\\args");
    struct Case {
        std::vector<std::string> args;
        std::string archive;
        std::vector<std::string> switches;
    };
    // Apart from native paths, a leading '-' or '/' marks a switch and is cut off; the first other
    // argument is the archive, so b.lzh is dropped. The bytes 95 5C are 表 in CP932; the second
    // equals '\' and must not be taken for a separator. The last row shows that a path to a
    // missing file is still no switch.
    const Case cases[] = {
        {{}, "", {}},
        {{"-dde", "/Embedding", "a.lzh", "b.lzh"}, "C:\\args\\a.lzh", {"dde", "Embedding"}},
        {{home + "/args/表.lzh"}, "C:\\args\\\x95\x5C.lzh", {}},  // an existing absolute path is no switch
        {{"D:\\x.lzh"}, "D:\\x.lzh", {}},
        {{home + "/args/\xF0\x9F\x98\x80.lzh"}, "C:\\args\\?.lzh", {}},  // no CP932 form: names nothing
        {{"/x", home + "/args/missing.lzh"}, "C:\\args\\missing.lzh", {"x"}},
    };
    for (const Case &c : cases) {
        fs::current_path(home + "/args");
        StartOptions o = ParseCommandLine(c.args);
        EXPECT_EQ(o.archive, c.archive);
        EXPECT_EQ(o.switches, c.switches);
    }
    StartOptions o = ParseCommandLine({"--screenshot", "/tmp/x.png", "--quit-after-start", "a.lzh"});
    EXPECT_EQ(o.screenshotFile, "/tmp/x.png");
    EXPECT_TRUE(o.quitAfterStart);
    EXPECT_TRUE(o.RenderOnly());
    EXPECT_FALSE(ParseCommandLine({"--dump-screen"}).archive.size());
    EXPECT_EQ(ParseCommandLine({"--keys", "Down F10", "--dump-screen", "a.lzh"}).keys, "Down F10");
}

TEST(Tansu32App, AboutBoxAndOpenFilters) {
    App();
    EXPECT_EQ(AboutVersionLine(), "Tansu32 Version 1.01");
    // Versions count in hundredths: 1234 is shown as 12.34, 101 as 1.01 and 0 as 0.00. The library
    // name is put in capitals and gets "32.DLL" behind it.
    EXPECT_EQ(AboutLibraryLine("Unlha", 0, "Someone"), "UNLHA32.DLL ver 0.00\nby Someone");
    EXPECT_EQ(AboutLibraryLine("UNZIP", 1234, "X"), "UNZIP32.DLL ver 12.34\nby X");
    CAboutDlg about(nullptr, AboutLibraryLine("Unarj", 101, "Y"));
    EXPECT_EQ(about.VersionText(), "Tansu32 Version 1.01");
    EXPECT_EQ(about.LibraryText(), "UNARJ32.DLL ver 1.01\nby Y");
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"));
    std::vector<std::string> filters = OpenDialogFilters();
    ASSERT_EQ(filters.size(), 6u);
    // The last pair of parentheses holds the patterns that select files, in small and capital
    // letters, because file names differ by case on Linux; the text before it is for the reader.
    EXPECT_EQ(filters[0], "書庫 ﾌｧｲﾙ (*.lzh;*.arj) (*.lzh *.LZH *.arj *.ARJ)");
    EXPECT_EQ(filters[2], "ARJ ﾌｧｲﾙ (*.arj) (*.arj *.ARJ)");
    EXPECT_EQ(filters[1], " LHA ﾌｧｲﾙ (*.lzh) (*.lzh *.LZH)");  // the blanks belong to the texts
    EXPECT_EQ(filters[3], " 自己解凍型(*.exe) (*.exe *.EXE)");
}

// The application and the main frame wired as in the program.
struct WiredApp {
    // The factory is shared by the whole class, so it is set here and cleared in the destructor; a
    // CTansuApp made by a later test then does not build a main frame by way of it.
    WiredApp() {
        App();
        CTansuApp::SetFrameFactory([](CTansuDoc *doc) -> QMainWindow * { return new CMainFrame(doc); });
        platform::SetCurrentDirectory(*platform::ToDosPath(TANSU_BIN_DIR));
    }
    ~WiredApp() { CTansuApp::SetFrameFactory(nullptr); }
    CMainFrame *Frame() { return static_cast<CMainFrame *>(app.MainWindow()); }
    QMenu *FileMenu() { return app.MainWindow()->menuBar()->actions()[0]->menu(); }
    CTansuApp app;
};

// A copy of the sample archive in a folder of its own; native path.
std::string SampleCopy(const std::string &folder) {
    const std::string dir = std::string(std::getenv("HOME")) + "/" + folder;
    fs::create_directories(dir);
    fs::copy_file(TANSU_SOURCE_DIR "/res/samples/sample.lzh", dir + "/sample.lzh",
                  fs::copy_options::overwrite_existing);
    return dir + "/sample.lzh";
}

TEST(Tansu32App, RecentFilesAppearOnceInTheFileMenu) {
    WiredApp wired;
    ASSERT_TRUE(wired.app.InitInstance({}));
    QMenu *file = wired.FileMenu();
    auto recent = [&] {
        std::vector<std::string> texts;
        for (QAction *a : file->actions())
            if (a->data().toUInt() >= ID_FILE_MRU_FILE1 && a->data().toUInt() < ID_FILE_MRU_FILE1 + 6 && a->isVisible())
                texts.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (disabled)"));
        return texts;
    };
    // The menu fills its list when it is about to open; sending the signal by hand does that
    // without showing it.
    emit file->aboutToShow();
    EXPECT_EQ(recent(), std::vector<std::string>{"最新のﾌｧｲﾙ (disabled)"});
    const qsizetype emptyCount = file->actions().size();

    wired.app.RecentFiles().Add("C:\\very\\long\\folder\\names\\here\\archive.lzh");
    for (const char *name : {"C:\\b.lzh", "C:\\c.lzh", "C:\\d.lzh", "C:\\e.lzh", "C:\\a&b.lzh"})
        wired.app.RecentFiles().Add(name);
    emit file->aboutToShow();
    emit file->aboutToShow();  // rebuilt, not appended again
    // Qt reads a single & as the mark of a shortcut key, hence a&b appears as a&&b. The long path
    // was added first and so comes last; it is shortened in the middle, where "very\long\folder"
    // gives way to "...".
    EXPECT_EQ(recent(), (std::vector<std::string>{"&1 C:\\a&&b.lzh", "&2 C:\\e.lzh", "&3 C:\\d.lzh", "&4 C:\\c.lzh",
                                                  "&5 C:\\b.lzh", "&6 C:\\...\\names\\here\\archive.lzh"}));
    EXPECT_EQ(file->actions().size(), emptyCount + 5);  // six lines in place of the placeholder
}

TEST(Tansu32App, OpenCommandEndsThePathDisplayAndStartsInTheArchiveFolder) {
    WiredApp wired;
    const std::string sample = SampleCopy("dialog");
    ASSERT_TRUE(wired.app.InitInstance({sample}));
    CTansuView *view = wired.Frame()->GetView();
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Shift}) {  // onto a member in a folder, then Shift
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(view, &press);
    }
    ASSERT_TRUE(view->IsShowingPath());
    // Starts as true so that the check below also fails when the hook is not called at all.
    bool pathShownInDialog = true;
    QString folder;
    QStringList filters;
    // The hook runs in place of the modal dialog and looks at the state the dialog would open
    // with; the empty string it returns stands for Cancel.
    wired.app.m_runOpenDialog = [&](QFileDialog &dialog) {
        pathShownInDialog = view->IsShowingPath();
        folder = dialog.directory().absolutePath();
        filters = dialog.nameFilters();
        return std::string();
    };
    EXPECT_TRUE(platform::qt::CommandRouter::Main().Execute(ID_FILE_OPEN));
    EXPECT_FALSE(pathShownInDialog);
    EXPECT_EQ(folder.toStdString(), fs::path(sample).parent_path().string());
    ASSERT_EQ(filters.size(), 6);
    EXPECT_EQ(filters[4], QString::fromUtf8("ZIP ﾌｧｲﾙ (*.zip) (*.zip *.ZIP)"));
    EXPECT_EQ(filters[5], QString::fromUtf8("すべてのﾌｧｲﾙ (*.*) (*)"));
    EXPECT_EQ(wired.app.Document()->GetCount(), 4);  // cancelled: nothing changed

    // While the viewer window is open the command does nothing.
    QWidget viewer;
    view->SetViewerWindow(&viewer);
    // An empty folder afterwards proves that the hook did not run, since it would fill it in.
    folder.clear();
    platform::qt::CommandRouter::Main().Execute(ID_FILE_OPEN);
    EXPECT_TRUE(folder.isEmpty());
    // viewer is destroyed before wired, so the view has to let go of the pointer first.
    view->SetViewerWindow(nullptr);
}

TEST(Tansu32App, FileThatIsNoArchiveIsReportedWhenOpenedButAddedWhenDropped) {
    WiredApp wired;
    const std::string sample = SampleCopy("noarchive");
    const std::string dir = fs::path(sample).parent_path().string();
    std::ofstream(dir + "/notes.txt") << "just text\n";
    std::ofstream(dir + "/notes.lzh") << "just text\n";
    ASSERT_TRUE(wired.app.InitInstance({sample}));
    // Message boxes are recorded here instead of waiting for a user, and the count of recorded
    // texts is followed through the three cases.
    platform::ScriptedAnswerer answers;
    const std::string notArchive = platform::Sjis("指定されたファイルは書庫ではありません。");
    std::string chosen;
    wired.app.m_runOpenDialog = [&](QFileDialog &) { return chosen; };

    // A file whose content tells no library's kind: reported, the open archive stays.
    chosen = dir + "/notes.txt";
    platform::qt::CommandRouter::Main().Execute(ID_FILE_OPEN);
    ASSERT_EQ(answers.Texts(), std::vector<std::string>{notArchive});
    EXPECT_EQ(answers.m_shown[0].flags, platform::MB_OK | platform::MB_ICONSTOP);
    EXPECT_EQ(answers.m_beeps, std::vector<unsigned>{platform::MB_ICONSTOP});
    EXPECT_EQ(wired.app.Document()->GetCount(), 4);

    // A recent file that is no archive (any more): reported and taken off the list.
    wired.app.RecentFiles().Add(*platform::ToDosPath(dir + "/notes.lzh"));
    wired.app.OnOpenRecentFile(0);
    EXPECT_EQ(answers.Texts().size(), 2u);
    EXPECT_EQ(answers.Texts().back(), notArchive);
    EXPECT_NE(wired.app.RecentFiles()[0], *platform::ToDosPath(dir + "/notes.lzh"));

    // Dropped, the same file goes to the add operation without a message.
    std::vector<std::vector<std::string>> added;
    wired.Frame()->m_addFiles = [&](const std::vector<std::string> &items) { added.push_back(items); };
    wired.Frame()->OnDropFiles({QString::fromStdString(dir + "/notes.lzh")});
    EXPECT_EQ(answers.Texts().size(), 2u);
    ASSERT_EQ(added.size(), 1u);
    // An item for adding consists of the folder with its final '\', a double quote and the name,
    // so the quote marks where the name starts.
    EXPECT_EQ(added[0], std::vector<std::string>{*platform::ToDosPath(dir + "/") + "\"notes.lzh"});
}

TEST(Tansu32App, DocumentCommandsAreRoutedWithTheirEnableRules) {
    App();
    ASSERT_TRUE(platform::SetCurrentDirectory(*platform::ToDosPath(TANSU_BIN_DIR)));
    const std::string copy = std::string(std::getenv("HOME")) + "/routed.lzh";
    fs::copy_file(TANSU_SOURCE_DIR "/res/samples/sample.lzh", copy, fs::copy_options::overwrite_existing);
    CTansuApp app;
    ASSERT_TRUE(app.InitInstance({copy}));
    platform::qt::CommandRouter &router = platform::qt::CommandRouter::Main();
    EXPECT_TRUE(router.IsEnabled(kCmdTestArchive));
    EXPECT_TRUE(router.IsEnabled(kCmdRecompress));
    EXPECT_FALSE(router.IsEnabled(kCmdUpdateArchive));  // no edited copies
    platform::ScriptedAnswerer answers;
    // Yes answers the question; the result message that follows is recorded as the second text.
    answers.Answer(platform::IDYES);
    EXPECT_TRUE(router.Execute(kCmdTestArchive));
    EXPECT_EQ(answers.Texts(), (std::vector<std::string>{platform::Sjis("書庫の完全性をテストしますか？"),
                                                         platform::Sjis("書庫は正常です。")}));

    // A listing the document opens by itself (as after recompressing into a new name) is a recent file too.
    const std::string other = std::string(std::getenv("HOME")) + "/other.lzh";
    fs::copy_file(copy, other, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(app.Document()->OnOpenDocument(*platform::ToDosPath(other)));
    app.Document()->UpdateAllViews(0);
    ASSERT_GE(app.RecentFiles().Size(), 2);
    EXPECT_EQ(app.RecentFiles()[0], *platform::ToDosPath(other));
    EXPECT_EQ(app.RecentFiles()[1], *platform::ToDosPath(copy));
}

TEST(Tansu32App, QtOwnTextsAreJapanese) {
    App();
    // Needs Qt's Japanese translations on the machine; ASSERT ends the test without them, as the
    // comparisons after it would fail one by one.
    ASSERT_TRUE(CTansuApp::InstallQtTranslations()) << "Qt's translations (qt6-translations-l10n) are missing";
    EXPECT_TRUE(CTansuApp::InstallQtTranslations());  // once
    QMessageBox box;
    const std::pair<QMessageBox::StandardButton, const char *> buttons[] = {
        {QMessageBox::Yes, "はい(&Y)"}, {QMessageBox::No, "いいえ(&N)"}, {QMessageBox::Cancel, "キャンセル"},
        {QMessageBox::Retry, "再試行"}, {QMessageBox::Abort, "中止"},    {QMessageBox::Ignore, "無視"},
    };
    for (const auto &[button, text] : buttons) {
        // Setting one button replaces the one before, so the box holds just the button being
        // compared.
        box.setStandardButtons(button);
        EXPECT_EQ(box.button(button)->text().toStdString(), text);
    }
    QColorDialog colors;
    EXPECT_EQ(colors.windowTitle().toStdString(), "色を選択");
    QFontDialog fonts;
    EXPECT_EQ(fonts.windowTitle().toStdString(), "フォントの選択");
    QFileDialog files;
    // A native dialog would bring its own labels; Qt's must be in use for the translation to show.
    files.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(files.labelText(QFileDialog::FileName).toStdString(), "ファイル名(&N):");
    // The program's own texts stay as they are.
    EXPECT_EQ(OpenDialogFilters()[0], "書庫 ﾌｧｲﾙ (*.lzh;*.arj) (*.lzh *.LZH *.arj *.ARJ)");
}

TEST(Tansu32App, HelpThatCannotBeShownIsReported) {
    App();
    CTansuApp app;
    platform::ScriptedAnswerer answers;
    const std::string manual = std::string(std::getenv("HOME")) + "/manual.html";
    std::ofstream(manual) << "<html></html>\n";
    const std::string cannot = platform::Sjis("ヘルプ ファイルを開けません。");
    struct Case {
        std::string viewer, file;
        bool reported;
    };
    // The Unix commands true and false serve as openers: they do nothing but end with status 0 or
    // 1, so success and failure can be had without a browser.
    const Case cases[] = {
        {"true", manual, false},              // the opener shows it
        {"false", manual, true},              // the opener finds nothing to show it with
        {"/no/such/opener", manual, true},    // no opener at all
        {"true", manual + ".missing", true},  // no manual
    };
    for (const Case &c : cases) {
        answers.m_shown.clear();
        app.m_helpViewer = c.viewer;
        app.OpenHelpFile(c.file);
        QElapsedTimer waited;
        waited.start();
        // The opener runs as a child process, so its failure is known after it ends. The loop
        // handles events until a message arrives, no QProcess child is left or 20 seconds have
        // passed.
        while (answers.m_shown.empty() && app.findChildren<QProcess *>().size() > 0 && waited.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        // One more pass delivers what the end of the process may have left in the queue.
        QApplication::processEvents();
        EXPECT_EQ(answers.Texts(), c.reported ? std::vector<std::string>{cannot} : std::vector<std::string>{})
            << c.viewer << " " << c.file;
        if (c.reported && !answers.m_shown.empty()) {
            EXPECT_EQ(answers.m_shown[0].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        }
    }
}
