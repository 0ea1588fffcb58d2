/*
 * Drives the picture chooser and the progress window through Qt's own event handling. Choose
 * blocks, so its tests first queue an action that runs inside the modal loop, works on the dialog
 * and closes it. The progress window does not block: the test calls its setters directly and lets
 * PumpMessages deliver the input.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "dialogs/CDlgImageProgress.h"
#include "dialogs/CDlgImageSelect.h"
#include "platform/Cp932.h"
#include "tests/QtTestEnvironment.h"

namespace {

// Runs action on the modal chooser once it is open.
void WhenOpen(std::function<void(CDlgImageSelect *)> action) {
    // The timer has to be queued before Choose, as it fires once that call runs its event loop.
    // The action is copied into the lambda because WhenOpen has returned by then, and it must
    // close the dialog or Choose does not return.
    QTimer::singleShot(0, [action] {
        auto *dialog = qobject_cast<CDlgImageSelect *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

TEST(ImageSelect, OneLineIsChosenWithoutShowing) {
    EXPECT_EQ(CDlgImageSelect::Choose(nullptr, {"only"}), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ImageSelect, ListsTheLinesAndReturnsTheChoice) {
    const std::vector<std::string> lines = {"a", "b", "c"};
    WhenOpen([](CDlgImageSelect *d) {
        EXPECT_EQ(d->List()->count(), 3);
        EXPECT_EQ(d->List()->currentRow(), 0);
        EXPECT_EQ(d->windowTitle().toStdString(), "画像の選択");
        d->List()->setCurrentRow(2);
        d->accept();
    });
    EXPECT_EQ(CDlgImageSelect::Choose(nullptr, lines), 2);

    // Without a selection OK keeps the dialog open; Cancel gives -1.
    WhenOpen([](CDlgImageSelect *d) {
        d->List()->clearSelection();
        d->accept();
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    EXPECT_EQ(CDlgImageSelect::Choose(nullptr, lines), -1);

    // A double click confirms the line.
    WhenOpen([](CDlgImageSelect *d) {
        d->List()->setCurrentRow(1);
        emit d->List()->itemDoubleClicked(d->List()->item(1));
    });
    EXPECT_EQ(CDlgImageSelect::Choose(nullptr, lines), 1);
}

TEST(ImageProgress, CancelByButtonOrByEnterAndEsc) {
    for (int way = 0; way < 3; ++way) {
        CDlgImageProgress dialog(nullptr);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowTitle().toStdString(), "画像の展開");
        // Spoils the caption so that the check below proves SetText writes it again.
        dialog.CancelButton()->setText("x");
        dialog.SetText(platform::Sjis("ディザリング中"));
        EXPECT_EQ(dialog.Message()->text().toStdString(), "ディザリング中");
        EXPECT_EQ(dialog.CancelButton()->text().toStdString(), "ｷｬﾝｾﾙ");
        dialog.SetRange(300);
        dialog.SetPosition(20);
        EXPECT_EQ(dialog.Bar()->maximum(), 300);
        EXPECT_EQ(dialog.Bar()->value(), 20);
        dialog.PumpMessages();
        EXPECT_FALSE(dialog.IsCancelled());
        if (way == 0) {
            dialog.CancelButton()->click();
        } else {
            QWidget other;
            // The key goes to an unrelated widget, so the cancel must be caught application-wide.
            // postEvent takes ownership of the event, which waits until PumpMessages delivers it
            // while other is still alive.
            QCoreApplication::postEvent(
                &other, new QKeyEvent(QEvent::KeyPress, way == 1 ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier));
            dialog.PumpMessages();
        }
        EXPECT_TRUE(dialog.IsCancelled()) << way;
    }
}

}  // namespace
