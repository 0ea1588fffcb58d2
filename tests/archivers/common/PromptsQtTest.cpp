// The overwrite and new-name questions as Qt dialogs owned by the caller's window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "common/Overwrite.h"
#include "common/Progress.h"
#include "platform/Cp932.h"

using namespace archivers;

TEST(QtPrompts, QuestionsAreDialogsOfTheOwnerWindow) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QtDialogsAvailable());

    QWidget *parent = nullptr;
    QString text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        parent = box->parentWidget();
        text = box->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text().contains(QStringLiteral("すべて上書き"))) b->click();
    });
    EXPECT_EQ(AskOverwrite(&owner, platform::Sjis("C:\\a.txt は既に存在します。"), true), OverwriteAnswer::YesToAll);
    EXPECT_EQ(parent, &owner);
    EXPECT_TRUE(text.contains(QStringLiteral("a.txt は既に存在します")));

    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->textValue(), QStringLiteral("古い.txt"));
        dialog->setTextValue(QStringLiteral("新しい.txt"));
        dialog->accept();
    });
    auto renamed = AskNewName(&owner, platform::Sjis("古い.txt"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, platform::Sjis("新しい.txt"));

    QTimer::singleShot(0, [&] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(AskOverwrite(&owner, "x", false), OverwriteAnswer::Cancel);
}

TEST(QtPrompts, ProgressShowsAfterAMomentAndCancelStops) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget owner;
    owner.show();
    archivers::Progress progress(&owner, "extract", 1000);
    EXPECT_TRUE(progress.Advance("a.txt", 10));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing is shown at once";
    QProgressDialog *dialog = nullptr;
    for (int i = 0; i < 100 && !dialog; ++i) {
        QThread::msleep(20);
        ASSERT_TRUE(progress.Advance("big.dat", 5));
        dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &owner);
    dialog->cancel();
    QThread::msleep(120);
    EXPECT_FALSE(progress.Advance("big.dat", 5));
    EXPECT_TRUE(progress.Cancelled());
}
