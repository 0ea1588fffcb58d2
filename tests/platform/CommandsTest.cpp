#include "platform/qt/Commands.h"
#include "platform/qt/Clipboard.h"

#include "platform/Events.h"
#include "platform/qt/QtPlatform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using platform::qt::CommandRouter;

namespace {
QApplication &App() {
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);  // lives until the process ends
    return *app;
}
}  // namespace

TEST(CommandRouter, ExecuteTestsEnableRuleAndPostIsQueued) {
    App();
    CommandRouter router;
    int runs = 0;
    bool enabled = false;
    router.Register(
        32771, [&] { ++runs; }, [&] { return enabled; });
    EXPECT_FALSE(router.Execute(32771));  // disabled: dropped
    EXPECT_FALSE(router.Execute(99));     // unknown: dropped
    enabled = true;
    EXPECT_TRUE(router.Execute(32771));
    EXPECT_EQ(runs, 1);

    router.Post(32771);
    EXPECT_EQ(runs, 1);  // not yet
    enabled = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);  // the rule is tested when the posted command runs
    enabled = true;
    router.Post(32771);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

TEST(CommandRouter, OwnerLifetimeAndMenus) {
    App();
    CommandRouter router;
    int runs = 0;
    auto owner = std::make_unique<QObject>();
    router.Register(
        57600, [&] { ++runs; }, {}, owner.get());
    router.SetCheckRule(57600, [] { return true; });
    QMenu menu;
    QAction *action = menu.addAction("x");
    action->setCheckable(true);
    router.Bind(action, 57600);
    router.UpdateMenu(&menu);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(action->isChecked());
    action->trigger();
    EXPECT_EQ(runs, 1);
    owner.reset();
    EXPECT_FALSE(router.IsRegistered(57600));
    router.UpdateMenu(&menu);
    EXPECT_FALSE(action->isEnabled());
}

TEST(QtPlatform, InterruptFilterRecordsAndSwallowsPresses) {
    App();
    platform::qt::InstallQtPlatform();
    QWidget w;
    struct Counter : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::KeyPress) ++presses;
            return false;
        }
    } counter;
    w.installEventFilter(&counter);
    EXPECT_EQ(platform::PollUserInterrupt(), platform::kNoInterrupt);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    EXPECT_EQ(counter.presses, 1);  // delivered when nobody watches
    EXPECT_EQ(platform::PollUserInterrupt(), platform::kInterruptEscape);
    EXPECT_EQ(platform::PollUserInterrupt(), platform::kNoInterrupt);  // consumed
    {
        platform::InterruptWatch watch;
        QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(&w, &a);
        EXPECT_EQ(counter.presses, 1);  // swallowed while watched
        EXPECT_EQ(platform::PollUserInterrupt(), 'A');
        QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_O, Qt::ControlModifier);
        over.ignore();
        QApplication::sendEvent(&w, &over);
        EXPECT_TRUE(over.isAccepted());  // no shortcut fires while watched
    }
    platform::qt::SetMainWindow(&w);
    platform::SetMainWindowTitle("\x95\x5C - Tansu32");
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("表 - Tansu32"));
}

TEST(QtPlatform, ClipboardTextAndFiles) {
    App();
    ASSERT_TRUE(platform::qt::SetClipboardText("\x95\x5C\r\nline2\r\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("表\nline2\n"));
    EXPECT_EQ(platform::qt::ClipboardText(), "\x95\x5C\nline2\n");
    QGuiApplication::clipboard()->setText(QString::fromUtf8("a\xF0\x9F\x98\x80"));
    EXPECT_EQ(platform::qt::ClipboardText(), "a?");
    ASSERT_TRUE(platform::qt::SetClipboardFiles({"Z:\\tmp\\x.txt", "Q:\\unmapped"}));
    ASSERT_EQ(QGuiApplication::clipboard()->mimeData()->urls().size(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls()[0].toLocalFile(), "/tmp/x.txt");
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(platform::qt::SetClipboardImage(image));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 3));
}
