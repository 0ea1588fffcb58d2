// Running the dialogs under test: act on a dialog once it shows, operate its controls by id.
#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/Cp932.h"

namespace dialog_test {

// Runs f on the modal dialog once it shows (the next modal dialog opened after now).
inline void WhenShown(std::function<void(QWidget *)> f) {
    QTimer::singleShot(0, [f]() {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        f(w);
    });
}

template <typename T = QWidget>
T *Id(QWidget *dialog, int id) {
    T *w = dialog->findChild<T *>(QString::number(id));
    if (!w) ADD_FAILURE() << "no control " << id;
    return w;
}

// Clicks a button (check boxes and radio buttons on their indicator).
inline void Click(QWidget *dialog, int id) {
    auto *b = Id<QAbstractButton>(dialog, id);
    if (!b) return;
    if (b->isCheckable() && !qobject_cast<QPushButton *>(b))
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
    else
        QTest::mouseClick(b, Qt::LeftButton);
}

// Replaces a field's text by typing.
inline void Type(QWidget *dialog, int id, const QString &text) {
    QWidget *w = Id(dialog, id);
    if (!w) return;
    QLineEdit *edit = qobject_cast<QLineEdit *>(w);
    if (!edit)
        if (auto *combo = qobject_cast<QComboBox *>(w)) edit = combo->lineEdit();
    ASSERT_TRUE(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // ASCII as key presses; other characters as the input method commits them.
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClicks(edit, QString(ch));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(edit, &commit);
        }
    }
}

inline QString Text(QWidget *dialog, int id) {
    QWidget *w = Id(dialog, id);
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
    return w ? w->property("text").toString() : QString();
}

inline bool Ticked(QWidget *dialog, int id) {
    auto *b = Id<QAbstractButton>(dialog, id);
    return b && b->isChecked();
}

inline QString U(const char *utf8) { return QString::fromUtf8(utf8); }
inline std::string S(const char *utf8) { return platform::Sjis(utf8); }

}  // namespace dialog_test
