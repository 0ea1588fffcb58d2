#include "dialogs/CDlgDocDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include "dialogs/CDlgAddArchive.h"
#include "dialogs/CDlgRecompress.h"
#include "dialogs/DialogParts.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"

namespace {

using dialog_parts::FromSjis;

// "desc | pattern ||" -> "desc" (the description carries the pattern in parentheses).
QString QtFilter(const std::string &filter) {
    QStringList parts = FromSjis(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed(), pattern = parts[i + 1].trimmed();
        out << (desc.contains(pattern) ? desc : desc + QStringLiteral(" (") + pattern + QStringLiteral(")"));
    }
    return out.join(QStringLiteral(";;"));
}

}  // namespace

bool CDlgDocDialogs::RunAddArchive(void *owner, AddArchiveChoice &choice) {
    CDlgAddArchive dlg(static_cast<QWidget *>(owner));
    dlg.SetChoice(choice);
    if (dlg.DoModal() != QDialog::Accepted) return false;
    dlg.GetChoice(choice);
    return true;
}

bool CDlgDocDialogs::RunRecompress(void *owner, RecompressChoice &choice) {
    CDlgRecompress dlg(static_cast<QWidget *>(owner));
    dlg.SetChoice(choice);
    if (dlg.DoModal() != QDialog::Accepted) return false;
    dlg.GetChoice(choice);
    return true;
}

bool CDlgDocDialogs::RunSaveFile(void *owner, const SaveFileRequest &request, std::string &dosPath) {
    QFileDialog dlg(static_cast<QWidget *>(owner), FromSjis(request.title));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setNameFilter(QtFilter(request.filter));
    dlg.setDefaultSuffix(QString::fromStdString(request.defaultExt));
    if (!request.initialFolder.empty()) {
        std::string folder = request.initialFolder;
        if (folder.size() == 2 && folder[1] == ':') folder += '\\';
        if (auto native = platform::ToNativePath(folder)) dlg.setDirectory(QString::fromStdString(*native));
    }
    dlg.selectFile(FromSjis(request.proposedName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    const QString chosen = dlg.selectedFiles().first();
    // An existing folder is required.
    if (!QFileInfo(chosen).absoluteDir().exists()) return false;
    auto dos = platform::ToDosPath(chosen.toStdString());
    if (!dos) return false;
    dosPath = *dos;
    return true;
}
