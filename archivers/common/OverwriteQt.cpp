// Overwrite, new-name and yes/no questions as Qt dialogs owned by the caller's window (the dialog module).
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "common/DialogParts.h"
#include "platform/Cp932.h"

namespace archivers::qt {

namespace {
QString FromSjis(std::string_view s) { return QString::fromStdString(platform::Cp932ToUtf8(s)); }
QWidget *OwnerWidget(TansuWindow owner) { return static_cast<QWidget *>(owner); }
}  // namespace

bool Available() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

OverwriteAnswer AskOverwrite(TansuWindow owner, std::string_view text, bool offerNewName) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tansu32"), FromSjis(text), QMessageBox::NoButton,
                    OwnerWidget(owner));
    QPushButton *yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton *yesAll = box.addButton(QStringLiteral("すべて上書き(&A)"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    QPushButton *noAll = box.addButton(QStringLiteral("すべて飛ばす(&S)"), QMessageBox::NoRole);
    QPushButton *rename =
        offerNewName ? box.addButton(QStringLiteral("名前を変える(&R)"), QMessageBox::ActionRole) : nullptr;
    QPushButton *cancel = box.addButton(QStringLiteral("中止"), QMessageBox::RejectRole);
    box.setDefaultButton(no);
    box.setEscapeButton(cancel);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (clicked == yes) return OverwriteAnswer::Yes;
    if (clicked == yesAll) return OverwriteAnswer::YesToAll;
    if (clicked == no) return OverwriteAnswer::No;
    if (clicked == noAll) return OverwriteAnswer::NoToAll;
    if (rename && clicked == rename) return OverwriteAnswer::Rename;
    return OverwriteAnswer::Cancel;
}

bool Confirm(TansuWindow owner, std::string_view question) {
    return QMessageBox::question(OwnerWidget(owner), QStringLiteral("Tansu32"), FromSjis(question),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<std::string> AskNewName(TansuWindow owner, std::string_view currentName) {
    bool ok = false;
    QString name = QInputDialog::getText(OwnerWidget(owner), QStringLiteral("Tansu32"), QStringLiteral("新しい名前:"),
                                         QLineEdit::Normal, FromSjis(currentName), &ok);
    if (!ok || name.isEmpty()) return std::nullopt;
    std::optional<std::string> sjis = platform::Utf8ToCp932(name.toStdString());
    return sjis;
}

}  // namespace archivers::qt
