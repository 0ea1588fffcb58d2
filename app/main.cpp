// tansu32: the program.
#include "app/TansuApp.h"

#if __has_include("app/MainFrame.h")
#include "app/MainFrame.h"
#define TANSU_HAVE_MAIN_FRAME 1
#endif
#if __has_include("screen/Headless.h")
#include "screen/Headless.h"
#include "viewer/OutView.h"
#define TANSU_HAVE_HEADLESS 1
#endif

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <utility>

int main(int argc, char **argv) {
    // The arguments are copied before QApplication exists, because its constructor removes the
    // options Qt recognises from argc and argv.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Rendering needs no display: unless told otherwise, Qt draws off screen.
    if (ParseCommandLine(arguments).RenderOnly() && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt picks its platform plugin in this constructor, so QT_QPA_PLATFORM has no effect when it
    // is set any later.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tansu32"));
    QApplication::setOrganizationName(QStringLiteral("Kinoko"));
    QApplication::setDesktopFileName(QStringLiteral("tansu32"));
#ifdef TANSU_HAVE_MAIN_FRAME
    // Both hooks are static and go in before the CTansuApp object is made, so that start-up and
    // rendering find them in place.
    CTansuApp::SetFrameFactory([](CTansuDoc *doc) -> QMainWindow * { return new CMainFrame(doc); });
#endif
#ifdef TANSU_HAVE_HEADLESS
    CTansuApp::SetScreenRenderer([](QMainWindow *frame, bool dumpText, const std::string &png, std::string &text) {
        std::ostringstream out;
        const screen::HeadlessMode mode =
            dumpText ? screen::HeadlessMode::DumpScreen : screen::HeadlessMode::Screenshot;
        const std::string &keys = CTansuApp::Instance()->Options().keys;
        int code;
#ifdef TANSU_HAVE_MAIN_FRAME
        // Keys are replayed only on a real main frame. With no keys, or another kind of frame,
        // control falls to the block after the #endif, which also stands alone when no main frame
        // is built in.
        if (auto *main = dynamic_cast<CMainFrame *>(frame); main && !keys.empty()) {
            std::string bad;
            const auto strokes = screen::ParseKeys(keys, bad);
            if (!strokes) {
                std::cerr << "tansu32: unknown key " << bad << "\n";
                return false;
            }
            // The viewer window, when a key opened it, is what the replay shows.
            code = screen::RunKeyReplay(*main->GetView(), *strokes, mode, png, &out, [](QWidget *window) {
                auto *viewer = qobject_cast<COutView *>(window);
                return viewer ? static_cast<const platform::Canvas *>(&viewer->GetCanvas()) : nullptr;
            });
        } else
#endif
        {
            (void)frame;
            code = screen::RunHeadless(*CTansuApp::Instance()->Document(), mode, png, &out);
        }
        // The text is handed over even when the code is not 0, so a caller has to go by the return
        // value.
        text = out.str();
        return code == 0;
    });
#endif
    // Declared after the QApplication, so it is destroyed first, while Qt is still up.
    CTansuApp app;
    if (!app.InitInstance(arguments)) return 1;
    return app.Run();
}
