// The application object: start-up, the File and Help commands, the About box, the
// path history of the folder combo boxes and the exit steps.
#pragma once
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "settings/AppSettings.h"

class CTansuDoc;
class QComboBox;
class QFileDialog;
class QMenu;
class QMainWindow;
class QSocketNotifier;

// Command ids of the application's commands.
enum : unsigned {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_MRU_FILE1 = 57616,  // .. 57621
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP_USING = 57667,
    ID_HELP = 57671,
};

class CTansuApp : public QObject {
    Q_OBJECT
public:
    // Makes the main window for the document (main() installs the main frame's).
    using FrameFactory = std::function<QMainWindow *(CTansuDoc *doc)>;
    // Renders the main screen of the frame once: the screen grid as UTF-8 text (dump) or a
    // PNG file. Returns false when it could not render. The main frame registers it.
    using ScreenRenderer =
        std::function<bool(QMainWindow *frame, bool dumpText, const std::string &pngFile, std::string &text)>;

    CTansuApp();
    ~CTansuApp() override;
    static CTansuApp *Instance();

    static void SetFrameFactory(FrameFactory factory);
    static void SetScreenRenderer(ScreenRenderer renderer);

    // Loads Qt's Japanese translations into the application (once); false when they are missing.
    static bool InstallQtTranslations();

    // Start-up in its order; false ends the program.
    bool InitInstance(const std::vector<std::string> &arguments);
    // Runs the message loop (or the one-shot rendering) and the exit steps; the exit code.
    int Run();
    // The exit steps: settings, "Command"/"Version" = 101, the recent-file list, one write.
    void ExitInstance();

    AppSettings &Settings() { return m_settings; }
    RecentFileList &RecentFiles() { return m_recentFiles; }
    CTansuDoc *Document() { return m_doc.get(); }
    QMainWindow *MainWindow() { return m_frame; }
    const StartOptions &Options() const { return m_options; }
    bool IsRenderOnly() const { return m_options.RenderOnly(); }

    // Opens a DOS path as the document (File Open, recent files, drops); adds it to the
    // recent-file list on success. A file that no library could list is reported as no archive
    // unless reportNotArchive is off (a drop adds such a file instead).
    bool OpenDocumentFile(const std::string &dosPath, bool reportNotArchive = true);
    void OnFileNew();
    void OnFileOpen();
    void OnOpenRecentFile(int index);
    void OnAppAbout();
    void OnAppExit();
    void OnHelp();
    // Shows a manual (native path) with the desktop's opener; "ヘルプ ファイルを開けません。" when
    // the file is missing or the opener cannot show it.
    void OpenHelpFile(const std::string &nativePath);
    // The opener of the manual (a program on the search path).
    std::string m_helpViewer = "xdg-open";
    // The program's manual (an HTML page) as native path; "" when missing.
    std::string HelpFilePath() const;

    // Starts this program again; the shell's value (> 32 on success).
    intptr_t LaunchNewInstance(const std::string &parameters, const std::string &folder, int showMode);
    void LoadPathHistory(QComboBox *combo, const std::string &path);
    bool SavePathHistory(QComboBox *combo, const std::string &path);

    // Set while the viewer window is open (File Open does nothing then); the main frame wires it.
    std::function<bool()> m_isViewerOpen;
    // Turns the main view's path display off before the open dialog; the main frame wires it.
    std::function<void()> m_beforeOpenDialog;
    // Runs the open dialog (tests replace it); returns the chosen native path, "" when cancelled.
    std::function<std::string(QFileDialog &dialog)> m_runOpenDialog;

private:
    void RegisterCommands();
    void InstallTermination();
    void SaveOnce();

    AppSettings m_settings;
    RecentFileList m_recentFiles;
    std::unique_ptr<class RecentFileRecorder> m_recentRecorder;
    StartOptions m_options;
    std::unique_ptr<CTansuDoc> m_doc;
    QMainWindow *m_frame = nullptr;
    QSocketNotifier *m_termNotifier = nullptr;
    std::vector<class QProcess *> m_helpProcesses;
    bool m_saved = false;
};

// File-dialog filters made from the open dialog's filter text ("desc|pattern|...||").
std::vector<std::string> OpenDialogFilters();
