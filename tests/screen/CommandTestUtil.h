// Real archives made by the peer archivers, the main window on them, and answers for the
// real dialogs that the commands open.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "archive/TansuDoc.h"
#include "screen/TansuView.h"

namespace screen_test {

// Runs a command line (through sh); its standard output, and false when it failed.
bool Shell(const std::string &command, std::string *output = nullptr);

// A folder of its own under the temporary folder, with archives built by lha, zip and arj.
class ArchiveFolder {
public:
    ArchiveFolder();
    const std::string &Native() const { return m_root; }
    // Writes a file below the source folder (native relative path, '/' separators).
    void Write(const std::string &relative, const std::string &bytes);
    // Builds an archive of the named source files (relative paths): kind "lzh", "zip" or "arj".
    std::string Build(const std::string &name, const std::string &kind, const std::vector<std::string> &files);
    std::string Source() const { return m_root + "/src"; }

private:
    std::string m_root;
};

// Makes the archiver libraries of the build reachable; false when they are not built.
bool LibrariesBuilt();

// The main window on an archive, sized to 80 x 25 cells, clock stopped.
struct Window {
    explicit Window(const std::string &nativeArchive = std::string());
    ~Window();
    CTansuDoc doc;
    std::unique_ptr<CMainFrame> frame;
    CTansuView &View() { return *frame->GetView(); }
    bool opened = false;
};

// Sends a key (press and release) to the view through the main window's accelerators, then
// lets posted commands run.
void Press(CTansuView &view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// Answers the modal dialogs that commands open, from inside their event loops, in order.
// A dialog without an answer, or of another type than expected, is cancelled and recorded.
class DialogAnswers : public QObject {
public:
    DialogAnswers();
    ~DialogAnswers() override;
    template <typename T>
    void Expect(std::function<void(T &)> answer) {
        m_answers.push_back([answer](QWidget *w) {
            auto *d = qobject_cast<T *>(w);
            if (!d) return false;
            answer(*d);
            return true;
        });
    }
    // Window titles of the dialogs seen, in order; and those that no answer fitted.
    std::vector<std::string> m_seen, m_unexpected;
    bool Done() const { return m_answers.empty(); }

private:
    void Poll();
    std::deque<std::function<bool(QWidget *)>> m_answers;
    QTimer m_timer;
};

// Clicks the OK button of a dialog's button box.
void ClickOk(QDialog &dialog);

// Names and contents of an archive as lhasa lists and prints them.
std::vector<std::string> LhasaNames(const std::string &archive);
std::string LhasaContent(const std::string &archive, const std::string &member);

}  // namespace screen_test
