// The real program started and ended with a private home, plus its in-process pieces.
#include "app/AboutDlg.h"
#include "app/CommandLine.h"
#include "app/TansuApp.h"
#include "archive/TansuDoc.h"
#include "platform/MessageBox.h"
#include "platform/qt/Commands.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <sstream>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

QApplication &App() {
    static int argc = 1;
    static char name[] = "test_tansu32";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// A fresh home for one run of the program.
struct Home {
    explicit Home(const std::string &name) : root(std::string(std::getenv("HOME")) + "/" + name) {
        fs::remove_all(root);
        fs::create_directories(root + "/tmp");
    }
    std::string Ini() const { return root + "/.config/Kinoko/Tansu32.ini"; }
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
    int Run(const QStringList &arguments, std::string *output = nullptr) const {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(QStringLiteral(TANSU_BIN_DIR "/tansu32"), arguments);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (output) *output = p.readAllStandardOutput().toStdString();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    platform::IniFile ReadIni() const {
        platform::IniFile ini;
        EXPECT_TRUE(ini.Load(Ini()));
        return ini;
    }
    std::string root;
};

const char *const kEveryKey[][2] = {
    {"Command", "Version"}, {"Command", "ActOnEnter"}, {"Command", "NoQuestion"}, {"Command", "SfxType"},
    {"Form Position", "LocX"}, {"Form Position", "LocY"}, {"Form Position", "Width"}, {"Form Position", "Height"},
    {"ViewMode", "PagerEnabled"}, {"ViewMode", "UseLhaDecode"}, {"ViewMode", "UseYomite"}, {"ViewMode", "TabColumn"},
    {"ViewMode", "RightMargin"}, {"ViewMode", "MarginMode"}, {"ViewMode", "DispCrCode"}, {"ViewMode", "UnderLine"},
    {"ViewMode", "ActEditKey"}, {"ViewMode", "DecreaseColor"}, {"ViewMode", "AutoResize"},
    {"Display", "Language"}, {"Display", "DoubleLine"}, {"Display", "RoundRect"}, {"Display", "TagMarkType"},
    {"Fonts", "FontCustEnabled"}, {"History", "FileName"},
    {"Colors", "BackGround"}, {"Colors", "TextColorNrm"}, {"Colors", "TextColorInc"}, {"Colors", "TextColorAbs"},
    {"Colors", "TitleColor"}, {"Colors", "ClockColor"}, {"Colors", "LineColor"}, {"Colors", "InfoTitle"},
    {"Colors", "InfoText"}, {"Colors", "ViewText"}, {"Colors", "TagMark"}, {"Colors", "CrEofMark"},
    {"Colors", "KeyGuidFG"}, {"Colors", "KeyGuidBG"}, {"Colors", "WindowText"}, {"Colors", "UnderLine"},
    {"Archive Options", "Version"}, {"Archive Options", "WithPath"}, {"Archive Options", "NoCheckTime"},
    {"Archive Options", "UseTimeStump"}, {"Archive Options", "PackArchive"}, {"Archive Options", "NoReplaceReadOnly"},
    {"Archive Options", "NoInquiryMkDir"}, {"Archive Options", "NoInquiryRemove"}, {"Archive Options", "NoInquiryNewName"},
    {"Archive Options", "NoInquiryDiskSpace"}, {"Archive Options", "CheckHeaderCRC"}, {"Archive Options", "OverWriteMode"},
    {"Archive Options", "GraphType"}, {"Archive Options", "ArchType"},
    {"Picture", "TypeBmp"}, {"Picture", "TypeDib"}, {"Picture", "TypeRle"}, {"Picture", "TypeIco"},
    {"Picture", "TypeGif"}, {"Picture", "TypeJpeg"}, {"Picture", "TypeMag"}, {"Picture", "TypePi"},
    {"Picture", "TypePic"}, {"Picture", "TypeP2"}, {"Picture", "TypeTiff"}, {"Picture", "TypeXld4"},
    {"Picture", "TypeRas"},
};

}  // namespace

TEST(Tansu32, FirstStartWritesEveryKeySecondStartReadsThemBack) {
    Home home("first");
    ASSERT_EQ(home.Run({"--quit-after-start"}), 0);
    platform::IniFile ini = home.ReadIni();
    for (const auto &k : kEveryKey) EXPECT_TRUE(ini.Get(k[0], k[1])) << k[0] << "/" << k[1];
    EXPECT_EQ(ini.Get("Command", "Version"), "101");
    EXPECT_EQ(ini.Get("Colors", "KeyGuidBG"), "00,00,ff");
    EXPECT_EQ(ini.Get("Form Position", "LocX") == std::nullopt, false);
    EXPECT_EQ(ini.FindSection("Tools"), nullptr);      // no tool used
    EXPECT_EQ(ini.Get("Fonts", "DefaultFont"), std::nullopt);
    EXPECT_EQ(ini.Get("WorkInfo", "WorkDrive"), std::nullopt);
    EXPECT_EQ(ini.FindSection("Yomite"), nullptr);     // viewer never opened
    EXPECT_EQ(fs::status(home.Ini()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Stored values of the user's own, read back and written again at the next exit.
    std::ofstream(home.Ini(), std::ios::app) << "\n[Command]\nVersion=7\n[Colors]\nBackGround=FF,80,00\n"
                                                "[Archive Options]\nVersion=7\n[ViewMode]\nTabColumn=8\n"
                                                "[WorkInfo]\nWorkDrive=Dxyz\n[Tools]\nText Editor=/no/such/editor\n";
    ASSERT_EQ(home.Run({"--quit-after-start"}), 0);
    ini = home.ReadIni();
    EXPECT_EQ(ini.Get("Command", "Version"), "101");
    EXPECT_EQ(ini.Get("Colors", "BackGround"), "ff,80,00");
    EXPECT_EQ(ini.Get("Archive Options", "Version"), "7");
    EXPECT_EQ(ini.Get("ViewMode", "TabColumn"), "8");
    EXPECT_EQ(ini.Get("WorkInfo", "WorkDrive"), "D");
    EXPECT_EQ(ini.Get("Tools", "Text Editor"), "/no/such/editor");  // never resolved in this run: untouched
}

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
    EXPECT_NE(text.find("readme  .txt"), std::string::npos) << text;
    // A file that cannot be opened ends the program after the document's message.
    EXPECT_EQ(home.Run({"--dump-screen", QString::fromStdString(home.root + "/missing.lzh")}), 1);
    EXPECT_FALSE(fs::exists(home.Ini()));
}

TEST(Tansu32, KeyReplayRunsCommandsBeforeRendering) {
    Home home("keys");
    const std::string archive = home.root + "/k.lzh";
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
    ASSERT_EQ(home.Run({"--keys", "U", "--screenshot", QString::fromStdString(png), QString::fromStdString(archive)}), 0);
    EXPECT_GT(fs::file_size(png), 100u);
    EXPECT_EQ(home.Run({"--keys", "Ctrl+Nokey", "--dump-screen", QString::fromStdString(archive)}), 1);
}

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
    ASSERT_EQ(std::system(("cd '" + home.root + "/src' && lha a '" + archive + "'" + names + " >/dev/null").c_str()), 0);
    // The real window (a key replay), laid out at its shown size: both columns are filled.
    std::string text;
    ASSERT_EQ(home.Run({"--keys", "Down", "--dump-screen", QString::fromStdString(archive)}, &text), 0);
    std::istringstream lines(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_GT(rows.size(), 5u);
    EXPECT_NE(rows[4].find("F10"), std::string::npos) << text;
    EXPECT_NE(rows[4].find("F30"), std::string::npos) << text;
}

TEST(Tansu32, TerminationSignalStillWritesTheSettings) {
    Home home("sigterm");
    QProcess p;
    p.setProcessEnvironment(home.Environment());
    p.start(QStringLiteral(TANSU_BIN_DIR "/tansu32"), {});
    ASSERT_TRUE(p.waitForStarted());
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
    platform::SetCurrentDirectory("C:\\args");
    struct Case { std::vector<std::string> args; std::string archive; std::vector<std::string> switches; };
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
    EXPECT_EQ(AboutLibraryLine("Unlha", 0, "Someone"), "UNLHA32.DLL ver 0.00\nby Someone");
    EXPECT_EQ(AboutLibraryLine("UNZIP", 1234, "X"), "UNZIP32.DLL ver 12.34\nby X");
    CAboutDlg about(nullptr, AboutLibraryLine("Unarj", 101, "Y"));
    EXPECT_EQ(about.VersionText(), "Tansu32 Version 1.01");
    EXPECT_EQ(about.LibraryText(), "UNARJ32.DLL ver 1.01\nby Y");
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ情報"));
    std::vector<std::string> filters = OpenDialogFilters();
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_EQ(filters[0], "書庫 ﾌｧｲﾙ (*.lzh;*.arj) (*.lzh *.LZH *.arj *.ARJ)");
    EXPECT_EQ(filters[2], "ARJ ﾌｧｲﾙ (*.arj) (*.arj *.ARJ)");
    EXPECT_EQ(filters[1], " LHA ﾌｧｲﾙ (*.lzh) (*.lzh *.LZH)");  // the blanks belong to the texts
    EXPECT_EQ(filters[3], " 自己解凍型(*.exe) (*.exe *.EXE)");
}

TEST(Tansu32App, RecentFilesReplaceTheMenuPlaceholder) {
    App();
    CTansuApp app;
    QMenu menu;
    QAction *open = menu.addAction("open");
    QAction *placeholder = menu.addAction(QString::fromUtf8("最新のﾌｧｲﾙ"));
    placeholder->setData(ID_FILE_MRU_FILE1);
    app.UpdateRecentFileMenu(&menu);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_FALSE(placeholder->isEnabled());
    app.RecentFiles().Add("C:\\a.lzh");
    app.RecentFiles().Add("C:\\very\\long\\folder\\names\\here\\archive.lzh");
    app.UpdateRecentFileMenu(&menu);
    app.UpdateRecentFileMenu(&menu);  // rebuilt, not appended again
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_EQ(menu.actions()[0], open);
    EXPECT_EQ(menu.actions()[1]->text(), QString::fromUtf8("&1 C:\\...\\names\\here\\archive.lzh"));
    EXPECT_EQ(menu.actions()[2]->text(), QString::fromUtf8("&2 C:\\a.lzh"));
    EXPECT_FALSE(placeholder->isVisible());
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
