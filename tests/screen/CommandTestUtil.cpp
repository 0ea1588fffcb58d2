/*
 * Drives the archiver's main window from tests and checks the archives with outside tools.
 * ArchiveFolder lays out source files and packs them with command-line archivers, Window opens the
 * result in a real frame of fixed text size, and Press sends it keys. DialogAnswers watches for
 * modal dialogs from a timer, so it must exist before the key that opens one is sent. The Lhasa
 * functions then read an archive back without the program's own code. Outside commands go through
 * Shell.
 */
#include "CommandTestUtil.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "platform/DosPath.h"

namespace fs = std::filesystem;

namespace screen_test {

bool Shell(const std::string &command, std::string *output) {
    // Standard error is dropped. In a chain joined by && the redirection applies to the last
    // command only.
    FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return false;
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // Called after the output has been read to its end; it waits for the command and gives its
    // status. The output is handed over even when the command failed.
    const int status = pclose(p);
    if (output) *output = out;
    return status == 0;
}

ArchiveFolder::ArchiveFolder() {
    static int serial = 0;
    m_root = QDir::tempPath().toStdString() + "/cmd" + std::to_string(++serial);
    // The counter restarts with each process, so a folder of the same name may be left from an
    // earlier run and is cleared first.
    fs::remove_all(m_root);
    fs::create_directories(m_root + "/src");
}

void ArchiveFolder::Write(const std::string &relative, const std::string &bytes) {
    const fs::path path = fs::path(Source()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ArchiveFolder::Build(const std::string &name, const std::string &kind,
                                 const std::vector<std::string> &files) {
    // A full path, because the command changes into the source folder so that members get relative
    // names. Names go in single quotes and must not contain one.
    const std::string archive = m_root + "/" + name;
    std::string list;
    for (const std::string &f : files) list += " '" + f + "'";
    std::string command = "cd '" + Source() + "' && ";
    if (kind == "lzh")
        command += "lha a '" + archive + "'" + list;
    else if (kind == "zip")
        command += "zip -q '" + archive + "'" + list;
    else
        command += "arj a -y '" + archive + "'" + list;
    EXPECT_TRUE(Shell(command + " >/dev/null")) << command;
    return archive;
}

bool LibrariesBuilt() {
    if (!fs::exists(fs::path(TANSU_BIN_DIR) / "Unlha32.so")) return false;
    const char *path = std::getenv("PATH");
    const std::string search = std::string(TANSU_BIN_DIR) + ":" + (path ? path : "");
    // Puts the program's folder first on PATH, so commands there win over installed ones. The
    // prefix test keeps repeated calls from adding it again.
    if (!path || std::string(path).rfind(TANSU_BIN_DIR, 0) != 0) setenv("PATH", search.c_str(), 1);
    return true;
}

Window::Window(const std::string &nativeArchive) {
    frame = std::make_unique<CMainFrame>(&doc);
    frame->show();
    if (!nativeArchive.empty()) {
        const auto dos = platform::ToDosPath(nativeArchive);
        opened = dos && doc.OnOpenDocument(*dos);
        if (opened) doc.UpdateAllViews(0);
    }
    QApplication::processEvents();
    CTansuView &view = View();
    const QSize cell = platform::Canvas::MeasureCell(screen::ScreenFont(view.Options()));
    const QSize target(80 * cell.width() + 1, 25 * cell.height() + 2);
    for (int pass = 0; pass < 3 && view.ClientRect().size() != target; ++pass) {
        // The frame is larger than the view by its borders and bars, so it grows by what the view
        // lacks: a view 41 pixels too narrow widens the frame by 41. Layout may shift in answer,
        // hence up to three passes.
        frame->resize(frame->size() + (target - view.ClientRect().size()));
        QApplication::processEvents();
    }
    view.OnUpdate(doc.GetCount() > 0 ? 0 : 1);
    view.StopClock();
    view.PaintPending();
}

Window::~Window() {
    // The frame was given a pointer to doc, so it goes first, while doc still exists.
    frame.reset();
    QApplication::processEvents();
}

void Press(CTansuView &view, int key, Qt::KeyboardModifiers mods) {
    QString text;
    // Printable keys carry lower-case text, so key A arrives with "a" even under Shift. With Ctrl,
    // and for other keys, the text is empty.
    if (key >= 0x20 && key < 0x7F && !(mods & Qt::ControlModifier)) text = QChar(key).toLower();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(&view, &release);
    Settle(view);
    Settle(view);
    view.StopClock();
}

DialogAnswers::DialogAnswers() {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &DialogAnswers::Poll);
    m_timer.start();
}

DialogAnswers::~DialogAnswers() { m_timer.stop(); }

void DialogAnswers::Poll() {
    QWidget *modal = QApplication::activeModalWidget();
    // A dialog is answered once (a later dialog may reuse its address).
    if (!modal || !modal->isVisible() || modal->property("tansuAnswered").toBool()) return;
    // Marked before the answer runs, because an answer may process events and let the timer fire
    // again on the same dialog.
    modal->setProperty("tansuAnswered", true);
    m_seen.push_back(modal->windowTitle().toStdString());
    // Answers are used in order, and one leaves the queue only after returning true. One that
    // returns false stays for a later dialog, while this dialog is noted as unexpected and
    // dismissed so that the test does not hang.
    if (!m_answers.empty() && m_answers.front()(modal)) {
        m_answers.pop_front();
        return;
    }
    m_unexpected.push_back(modal->windowTitle().toStdString());
    if (auto *d = qobject_cast<QDialog *>(modal))
        d->reject();
    else
        modal->close();
}

void ClickOk(QDialog &dialog) {
    auto *box = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(box, nullptr);
    box->button(QDialogButtonBox::Ok)->click();
}

std::vector<std::string> LhasaNames(const std::string &archive) {
    std::string out;
    EXPECT_TRUE(Shell("lhasa tq '" + archive + "'")) << "lhasa finds damage in " << archive;
    Shell("lhasa l '" + archive + "'", &out);
    std::vector<std::string> names;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '-' || line.rfind(" PERMSSN", 0) == 0 || line.rfind(" Total", 0) == 0) continue;
        // The name is taken as the text after the last space of the line, so member names must not
        // contain spaces.
        names.push_back(line.substr(line.find_last_of(' ') + 1));
    }
    return names;
}

std::string LhasaContent(const std::string &archive, const std::string &member) {
    std::string out;
    Shell("lhasa pq '" + archive + "' '" + member + "'", &out);
    return out;
}

}  // namespace screen_test
