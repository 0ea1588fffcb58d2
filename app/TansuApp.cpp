#include "app/TansuApp.h"

#include "app/AboutDlg.h"
#include "app/ImageHooks.h"
#include "archive/ArchiverLibrary.h"
#include "archive/DocDialogs.h"
#include "archive/TansuDoc.h"
#include "dialogs/CDlgDocDialogs.h"
#include "dialogs/DialogParts.h"
#include "dialogs/ProgressDialog.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/qt/Commands.h"
#include "platform/qt/QtPlatform.h"
#include "settings/PathHistory.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using platform::qt::CommandRouter;

namespace {

CTansuApp *g_app = nullptr;
CTansuApp::FrameFactory g_frameFactory;
CTansuApp::ScreenRenderer g_screenRenderer;
int g_termPipe[2] = {-1, -1};

constexpr qint64 kHelpWatchMs = 15000;
constexpr const char *kNotArchive = "指定されたファイルは書庫ではありません。";
constexpr const char *kOpenFilter =
    "書庫 ﾌｧｲﾙ (*.lzh;*.arj) | *.lzh;*.arj | LHA ﾌｧｲﾙ (*.lzh) | *.lzh |ARJ ﾌｧｲﾙ (*.arj) | *.arj | "
    "自己解凍型(*.exe) | *.exe ||";
// Entries after the ones above: ZIP archives, and every file (Linux names need no dot).
constexpr const char *kMoreFilters[][2] = {{"ZIP ﾌｧｲﾙ (*.zip)", "*.zip"}, {"すべてのﾌｧｲﾙ (*.*)", "*"}};

void OnTerminationSignal(int) {
    char byte = 1;
    (void)!write(g_termPipe[1], &byte, 1);
}

}  // namespace

std::vector<std::string> OpenDialogFilters() {
    // Pairs of description and patterns; the description is shown exactly, the patterns
    // (also in capitals, as Linux names are case-sensitive) are hidden behind it.
    std::vector<std::string> filters;
    auto add = [&](const std::string &description, const std::string &patternText) {
        std::string patterns;
        std::size_t start = 0;
        while (start <= patternText.size()) {
            std::size_t semi = patternText.find(';', start);
            std::string one = patternText.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            while (!one.empty() && one.front() == ' ') one.erase(0, 1);
            while (!one.empty() && one.back() == ' ') one.pop_back();
            if (!one.empty()) {
                std::string upper = one;
                for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                patterns += (patterns.empty() ? "" : " ") + one + (upper != one ? " " + upper : "");
            }
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        filters.push_back(description + "(" + patterns + ")");
    };
    std::vector<std::string> parts;
    std::string text = kOpenFilter, current;
    for (char c : text) {
        if (c == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) add(parts[i], parts[i + 1]);
    for (const auto &more : kMoreFilters) add(std::string(more[0]) + " ", more[1]);
    return filters;
}

// Every listing the document shows enters the recent-file list, also the ones the document
// opens itself (a new archive made from dropped files, the .LZH a recompression wrote).
class RecentFileRecorder : public CDocObserver {
public:
    RecentFileRecorder(CTansuDoc &doc, RecentFileList &recent) : m_doc(doc), m_recent(recent) {}
    void OnUpdate(int hint) override {
        const std::string &path = m_doc.GetPathName();
        if (hint != 0 || m_doc.GetCount() == 0 || path.empty()) return;
        if (m_recent.Size() == 0 || m_recent[0] != path) m_recent.Add(path);
    }

private:
    CTansuDoc &m_doc;
    RecentFileList &m_recent;
};

CTansuApp::CTansuApp() { g_app = this; }

CTansuApp::~CTansuApp() {
    // An opener still running (a browser it started in the foreground) outlives the program.
    for (QProcess *process : m_helpProcesses) process->setParent(nullptr);
    if (m_frame) delete m_frame;
    if (m_doc && m_recentRecorder) m_doc->RemoveView(m_recentRecorder.get());
    m_doc.reset();
    AppSettings::SetGlobal(nullptr);
    if (g_app == this) g_app = nullptr;
}

CTansuApp *CTansuApp::Instance() { return g_app; }
void CTansuApp::SetFrameFactory(FrameFactory factory) { g_frameFactory = std::move(factory); }
void CTansuApp::SetScreenRenderer(ScreenRenderer renderer) { g_screenRenderer = std::move(renderer); }

bool CTansuApp::InstallQtTranslations() {
    // Qt's own texts (standard buttons, file, colour and font dialogs) in Japanese, as the rest of
    // the program; the program's texts do not go through translators.
    static QTranslator *translator = nullptr;
    if (translator || !QCoreApplication::instance()) return translator != nullptr;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    QObject::connect(loaded, &QObject::destroyed, [] { translator = nullptr; });
    return true;
}

bool CTansuApp::InitInstance(const std::vector<std::string> &arguments) {
    m_options = ParseCommandLine(arguments);
    InstallQtTranslations();
    platform::qt::InstallQtPlatform();
    ProgressDialog::InstallLzhHooks();
    InstallImageHooks();
    static CDlgDocDialogs docDialogs;
    SetDocDialogs(&docDialogs);
    // Rendering once is unattended: messages go to stderr with their default answers.
    // A key replay answers the message boxes with its keys.
    if (IsRenderOnly() && m_options.keys.empty()) platform::SetMessageBoxHandler(nullptr);
    // The platform identifier: the NT family (no Win95 frame metrics; Qt measures frames).
    m_settings.m_platformId = 2;
    m_settings.m_isWin95 = false;
    AppSettings::SetGlobal(&m_settings);
    m_recentFiles.Load(m_settings.Store());
    m_settings.ResetRuntimeState();
    m_settings.LoadSettings();

    m_doc = std::make_unique<CTansuDoc>();
    m_recentRecorder = std::make_unique<RecentFileRecorder>(*m_doc, m_recentFiles);
    m_doc->AddView(m_recentRecorder.get());
    m_frame = g_frameFactory ? g_frameFactory(m_doc.get()) : new QMainWindow;
    platform::qt::SetMainWindow(m_frame);
    m_doc->SetOwnerWindow(m_frame);
    m_doc->SetCommandPoster([](int id) { CommandRouter::Main().Post(static_cast<unsigned>(id)); });
    RegisterCommands();

    bool opened = m_options.archive.empty() ? m_doc->OnNewDocument() : OpenDocumentFile(m_options.archive);
    if (!opened) {
        // Started on a file that cannot be opened: the message box told the desktop user, this
        // line tells the terminal.
        const std::string native =
            platform::ToNativePath(m_options.archive).value_or(platform::Cp932ToUtf8(m_options.archive));
        std::fprintf(stderr, "tansu32: %s: %s\n", native.c_str(),
                     m_doc->OpenFailedSilently()                ? kNotArchive
                     : !platform::FileExists(m_options.archive) ? "指定されたファイルは存在しません"
                                                                : "開けません。");
        delete m_frame;
        m_frame = nullptr;
        return false;
    }
    if (IsRenderOnly()) m_frame->setAttribute(Qt::WA_DontShowOnScreen);
    m_frame->show();
    // The views' initial update at the size of the shown window (the column choice needs it).
    if (m_doc->GetCount() > 0) m_doc->UpdateAllViews(0);
    if (!IsRenderOnly()) InstallTermination();
    return true;
}

void CTansuApp::RegisterCommands() {
    CommandRouter &r = CommandRouter::Main();
    CTansuDoc *doc = m_doc.get();
    r.Register(
        ID_FILE_NEW, [doc] { doc->OnCommand(kCmdCloseArchive); }, [doc] { return doc->CanCloseArchive(); }, this);
    r.Register(
        ID_FILE_OPEN, [this] { OnFileOpen(); }, {}, this);
    r.Register(
        kCmdUpdateArchive, [doc] { doc->OnCommand(kCmdUpdateArchive); }, [doc] { return doc->CanUpdateArchive(); },
        this);
    r.Register(
        kCmdTestArchive, [doc] { doc->OnCommand(kCmdTestArchive); }, [doc] { return doc->CanTestArchive(); }, this);
    r.Register(
        kCmdRecompress, [doc] { doc->OnCommand(kCmdRecompress); }, [doc] { return doc->CanRecompress(); }, this);
    for (int i = 0; i < RecentFileList::kMaxEntries; ++i)
        r.Register(
            ID_FILE_MRU_FILE1 + i, [this, i] { OnOpenRecentFile(i); }, [this, i] { return i < m_recentFiles.Size(); },
            this);
    r.Register(
        ID_APP_ABOUT, [this] { OnAppAbout(); }, {}, this);
    r.Register(
        ID_APP_EXIT, [this] { OnAppExit(); }, {}, this);
    for (unsigned id : {ID_HELP_INDEX, ID_HELP_USING, ID_HELP})
        r.Register(
            id, [this] { OnHelp(); }, {}, this);
}

void CTansuApp::InstallTermination() {
    if (g_termPipe[0] < 0 && pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    m_termNotifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, this);
    connect(m_termNotifier, &QSocketNotifier::activated, this, [] {
        char buffer[16];
        while (read(g_termPipe[0], buffer, sizeof buffer) > 0) {}
        QCoreApplication::quit();
    });
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Session end: the settings are written before the session manager may end us.
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { ExitInstance(); });
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { SaveOnce(); });
}

int CTansuApp::Run() {
    if (IsRenderOnly()) {
        QCoreApplication::processEvents();
        std::string text;
        bool ok;
        if (g_screenRenderer) {
            ok = g_screenRenderer(m_frame, m_options.dumpScreen, m_options.screenshotFile, text);
        } else {
            ok = m_options.screenshotFile.empty() ||
                 m_frame->grab().save(QString::fromStdString(m_options.screenshotFile), "PNG");
            if (m_options.dumpScreen) text = m_frame->windowTitle().toStdString() + "\n";
        }
        if (m_options.dumpScreen) std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return ok ? 0 : 1;
    }
    if (m_options.quitAfterStart) CommandRouter::Main().Post(ID_APP_EXIT);
    int code = QApplication::exec();
    SaveOnce();
    return code;
}

void CTansuApp::SaveOnce() {
    if (m_saved || IsRenderOnly()) return;
    m_saved = true;
    ExitInstance();
}

void CTansuApp::ExitInstance() {
    if (IsRenderOnly()) return;
    m_settings.SaveSettings();
    m_settings.Store().WriteInt("Command", "Version", 101);
    m_recentFiles.Save(m_settings.Store());
    m_settings.Store().Flush();
}

bool CTansuApp::OpenDocumentFile(const std::string &dosPath, bool reportNotArchive) {
    if (!m_doc->OnOpenDocument(dosPath)) {
        if (reportNotArchive && m_doc->OpenFailedSilently()) {
            platform::MessageBeep(platform::MB_ICONSTOP);
            platform::MessageBox(platform::Sjis(kNotArchive), platform::MB_OK | platform::MB_ICONSTOP);
        }
        return false;
    }
    m_doc->UpdateAllViews(0);  // the views' initial update on the new listing
    m_recentFiles.Add(m_doc->GetPathName().empty() ? platform::GetFullPathName(dosPath) : m_doc->GetPathName());
    return true;
}

void CTansuApp::OnFileNew() { m_doc->OnCommand(kCmdCloseArchive); }

void CTansuApp::OnFileOpen() {
    if (m_isViewerOpen && m_isViewerOpen()) return;
    if (m_beforeOpenDialog) m_beforeOpenDialog();
    QFileDialog dialog(m_frame);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList filters;
    for (const std::string &f : OpenDialogFilters()) filters << QString::fromStdString(f);
    dialog.setNameFilters(filters);
    // The dialog starts in the folder of the open archive, else in the current folder.
    const std::string &open = m_doc->GetPathName();
    const std::size_t cut = open.empty() ? std::string::npos : platform::LastSeparator(open);
    const std::string start = cut == std::string::npos ? platform::GetCurrentDirectory() : open.substr(0, cut + 1);
    if (auto folder = platform::ToNativePath(start)) dialog.setDirectory(QString::fromStdString(*folder));
    std::string native;
    if (m_runOpenDialog)
        native = m_runOpenDialog(dialog);
    else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        native = dialog.selectedFiles().first().toStdString();
    if (native.empty()) return;
    if (native.size() >= 260) return;  // the name buffer holds 260 characters
    OpenDocumentFile(platform::ToDosPathLossy(native));
}

void CTansuApp::OnOpenRecentFile(int index) {
    if (index < 0 || index >= m_recentFiles.Size()) return;
    std::string path = m_recentFiles[index];
    if (!OpenDocumentFile(path)) m_recentFiles.Remove(index);
}

void CTansuApp::OnAppAbout() {
    std::unique_ptr<ArchiverLibrary> fresh;
    ArchiverLibrary *library = m_settings.m_currentLibrary;
    if (!library) {
        fresh = std::make_unique<LhaLibrary>();
        library = fresh.get();
    }
    unsigned version = library->IsFound() && library->Load() ? library->GetVersion() : 0;
    CAboutDlg dialog(m_frame, AboutLibraryLine(library->Prefix(), version, library->CreditText()));
    dialog.exec();
}

void CTansuApp::OnAppExit() {
    if (m_frame)
        m_frame->close();
    else
        QCoreApplication::quit();
}

std::string CTansuApp::HelpFilePath() const {
    std::string program;
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    buffer[n] = 0;
    program = buffer;
    std::string folder = program.substr(0, program.find_last_of('/'));
    for (const std::string &candidate : {folder + "/tansu32.html", folder + "/../share/doc/tansu32/tansu32.html"})
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    return "";
}

void CTansuApp::OnHelp() { OpenHelpFile(HelpFilePath()); }

void CTansuApp::OpenHelpFile(const std::string &nativePath) {
    auto cannotOpen = [] {
        platform::MessageBox(platform::Sjis("ヘルプ ファイルを開けません。"),
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
    };
    if (nativePath.empty() || access(nativePath.c_str(), R_OK) != 0) {
        cannotOpen();
        return;
    }
    // The desktop's opener reports by its exit status whether something shows the manual. An
    // opener that is still running after a while runs the browser itself: the manual is shown.
    auto *process = new QProcess(this);
    QElapsedTimer started;
    started.start();
    auto finish = [process, started, cannotOpen](bool failed) {
        if (failed && started.elapsed() < kHelpWatchMs) cannotOpen();
        process->deleteLater();
    };
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish(true);  // no finished() follows
    });
    connect(process, &QProcess::finished, this,
            [finish](int code, QProcess::ExitStatus status) { finish(status != QProcess::NormalExit || code != 0); });
    m_helpProcesses.push_back(process);
    connect(process, &QObject::destroyed, this, [this, process] { std::erase(m_helpProcesses, process); });
    process->start(QString::fromStdString(m_helpViewer), {QString::fromStdString(nativePath)});
}

intptr_t CTansuApp::LaunchNewInstance(const std::string &parameters, const std::string &folder, int) {
    std::string program = platform::ProgramFile();
    if (program.size() >= 260) return 2;
    return platform::ShellOpen(program, parameters, folder.empty() ? platform::GetCurrentDirectory() : folder);
}

void CTansuApp::LoadPathHistory(QComboBox *combo, const std::string &path) {
    for (const std::string &item : ::LoadPathHistory(m_settings.GetHistoryFileName(), path))
        combo->addItem(dialog_parts::FromSjis(item));
}

bool CTansuApp::SavePathHistory(QComboBox *combo, const std::string &path) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(platform::Utf8ToCp932Lossy(combo->itemText(i).toStdString()));
    return ::SavePathHistory(m_settings.GetHistoryFileName(), items, path);
}
