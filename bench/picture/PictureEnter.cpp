// picture-enter ARCHIVE MEMBER: opens the main window on ARCHIVE (native path), moves the
// cursor to MEMBER and presses Enter; prints the milliseconds from the key to the painted
// picture, or fails with status 1 when the picture is not shown.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <cstdio>
#include <cstdlib>

#include "app/ImageHooks.h"
#include "app/MainFrame.h"
#include "archive/TansuDoc.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/MessageBox.h"
#include "screen/TansuView.h"
#include "settings/AppSettings.h"

namespace {

void Key(CTansuView &view, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: picture-enter ARCHIVE MEMBER\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    platform::ScriptedAnswerer boxes;  // a message box would stop the run
    InstallImageHooks();
    AppSettings::Global().AutoResize = 0;
    const auto dos = platform::ToDosPath(argv[1]);
    CTansuDoc doc;
    CMainFrame frame(&doc);
    frame.resize(800, 600);
    frame.show();
    if (!dos || !doc.OnOpenDocument(*dos)) return 1;
    doc.UpdateAllViews(0);
    QApplication::processEvents();
    CTansuView &view = *frame.GetView();
    view.StopClock();
    int index = -1;
    for (int i = 0; i < doc.GetCount(); ++i)
        if (platform::EqualNoCase(doc.GetFullName(i), argv[2])) index = i;
    if (index < 0) return 1;
    for (int i = 0; i < index; ++i) Key(view, Qt::Key_Down);
    QApplication::processEvents();
    view.PaintPending();

    QElapsedTimer clock;
    clock.start();
    Key(view, Qt::Key_Return);
    QApplication::processEvents();
    view.PaintPending();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!view.IsPictureMode()) return 1;
    std::printf("%.1f\n", ms);
    return 0;
}
