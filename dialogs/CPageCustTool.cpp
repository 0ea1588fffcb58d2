/*
 * Builds the page for the external programs, with a browse button beside each program field. A
 * button starts a file dialog at the field's present path, turns the chosen native path into a DOS
 * path, settles its letter case and writes it into the edit field. The members get the new text
 * only with the next reading exchange.
 */
#include "dialogs/CPageCustTool.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <system_error>

#include "platform/Cp932.h"
#include "platform/DosPath.h"

using dialog_parts::Ctl;
using dialog_parts::FromSjis;

CPageCustTool::CPageCustTool() : CPropertyPage("ﾂｰﾙ") {
    Build({{Ctl::Row},
           {Ctl::Edit, IDC_EDITOR, "エディター名(&E):", 30},
           {Ctl::Button, IDC_BROWSE_EDITOR, "参照"},
           {Ctl::End},
           {Ctl::Edit, IDC_JUMPOPTION, "ジャンプオプション(&J):", 8},
           {Ctl::Row},
           {Ctl::Edit, IDC_GRAPHICVIEW, "画像ビュワー名(&G):", 30},
           {Ctl::Button, IDC_BROWSE_GRAPHIC, "参照"},
           {Ctl::End},
           {Ctl::Row},
           {Ctl::Edit, IDC_TEXTPAGER, "外部テキストページャ名(&P):", 30},
           {Ctl::Button, IDC_BROWSE_PAGER, "参照"},
           {Ctl::End},
           {Ctl::Stretch}});
    // The buttons differ only in the field they fill and the dialog title.
    connect(Control<QPushButton>(IDC_BROWSE_EDITOR), &QPushButton::clicked, this,
            [this]() { Browse(IDC_EDITOR, "エディターの登録"); });
    connect(Control<QPushButton>(IDC_BROWSE_GRAPHIC), &QPushButton::clicked, this,
            [this]() { Browse(IDC_GRAPHICVIEW, "ビットマップビュワーの登録"); });
    connect(Control<QPushButton>(IDC_BROWSE_PAGER), &QPushButton::clicked, this,
            [this]() { Browse(IDC_TEXTPAGER, "外部ページャーの登録"); });
}

void CPageCustTool::DoDataExchange(DataExchange &dx) {
    dx.Text(IDC_EDITOR, m_editor);
    dx.Text(IDC_JUMPOPTION, m_jumpOption);
    dx.Text(IDC_GRAPHICVIEW, m_graphicView);
    dx.Text(IDC_TEXTPAGER, m_textPager);
}

// Folds a copy to lower case and keeps it only if the file system says both spellings reach one
// file; otherwise only the drive letter is folded.
std::string CPageCustTool::StoredPath(const std::string &dosPath) {
    std::string lower = dosPath;
    // The second byte of a CP932 character can lie in 'A' to 'Z'; folding it would turn the
    // character into another one, so only single-byte characters are changed.
    for (std::size_t i = 0; i < lower.size(); i += platform::CharLengthAt(lower, i))
        if (platform::CharLengthAt(lower, i) == 1 && lower[i] >= 'A' && lower[i] <= 'Z') lower[i] = char(lower[i] + 32);
    const auto chosen = platform::ToNativePath(dosPath), folded = platform::ToNativePath(lower);
    std::error_code error;
    // With an error code given, equivalent() returns false instead of throwing, so a path that
    // cannot be looked up keeps its case.
    if (chosen && folded && std::filesystem::equivalent(*chosen, *folded, error)) return lower;
    // Drive letters name the same drive in either case.
    std::string kept = dosPath;
    // "C:\Tools\Ed" becomes "c:\Tools\Ed" when the lower-case path does not name the same file.
    if (kept.size() >= 2 && kept[1] == ':') kept[0] = lower[0];
    return kept;
}

void CPageCustTool::Browse(int editId, const char *title) {
    if (!UpdateData(true)) return;
    auto *edit = Control<QLineEdit>(editId);
    const std::string current = dialog_parts::ToSjis(edit->text());
    QFileDialog dialog(this, QString::fromUtf8(title));
    // Qt wants this option set before the dialog's other properties.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Programs here carry no ".exe": the list shows the executable files.
    dialog.setNameFilter(QStringLiteral("Executable (*)"));
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    const std::size_t sep = platform::LastSeparator(current);
    // A bare program name or a path whose last separator is '/' leaves the dialog at its default
    // folder.
    if (sep != std::string::npos && current[sep] == '\\') {
        std::string folder = current.substr(0, sep);
        // "C:\ED" is cut to "C:", which in DOS means the drive's current folder, so the root's
        // backslash is put back.
        if (folder.size() == 2 && folder[1] == ':') folder += '\\';
        if (auto native = platform::ToNativePath(folder)) dialog.setDirectory(QString::fromStdString(*native));
        dialog.selectFile(FromSjis(current.substr(sep + 1)));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const auto dos = platform::ToDosPath(dialog.selectedFiles().first().toStdString());
    if (!dos) return;  // a name without a CP932 form cannot be stored
    edit->setText(FromSjis(StoredPath(*dos)));
}
