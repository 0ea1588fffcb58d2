// Yes/no questions of the library as Qt message boxes owned by the caller's window.
#include <QMessageBox>
#include <QWidget>

#include "platform/Cp932.h"
#include "LhaSession.h"

namespace unlha {

bool QtConfirm(TansuWindow owner, const std::string &cp932Question) {
    QString text = QString::fromStdString(platform::Cp932ToUtf8(cp932Question));
    return QMessageBox::question(static_cast<QWidget *>(owner), QStringLiteral("Tansu32"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace unlha
