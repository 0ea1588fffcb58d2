/*
 * Runs a folder choice from opening to OK. The archive path in m_folder is cut down to its folder,
 * offered through the path history and shown in the combo box; OK reads the box back, completes
 * the folder and rewrites the history. m_folder is thus input, working value and result, so the
 * caller sets it before the dialog opens.
 */
#include "dialogs/CFolderDialogBase.h"

#include <QComboBox>
#include <QPushButton>

#include "dialogs/CDlgFolderBrowse.h"
#include "platform/Cp932.h"
#include "settings/AppSettings.h"
#include "settings/PathHistory.h"

using dialog_parts::FromSjis;
using dialog_parts::ToSjis;

CFolderDialogBase::CFolderDialogBase(QWidget *parent, int comboId) : CTansuDialog(parent), m_comboId(comboId) {}

std::string CFolderDialogBase::ArchiveFolder(const std::string &archivePath) {
    std::size_t last = std::string::npos;
    int separators = 0;
    // Steps by whole characters, since the second byte of a CP932 character may equal '\' and must
    // not count as a separator.
    for (std::size_t i = 0; i < archivePath.size(); i += platform::CharLengthAt(archivePath, i))
        if (platform::CharLengthAt(archivePath, i) == 1 && (archivePath[i] == '\\' || archivePath[i] == '/')) {
            last = i;
            ++separators;
        }
    if (last == std::string::npos) return {};
    std::string folder = archivePath.substr(0, last);
    // "D:\X\A.LZH" has two separators and gives "D:\X\"; "D:\A.LZH" has one and gives "D:".
    if (separators > 1) folder += '\\';
    return folder;
}

std::vector<std::string> CFolderDialogBase::HistoryItems() const {
    std::vector<std::string> items;
    auto *box = Control<QComboBox>(m_comboId);
    for (int i = 0; i < box->count(); ++i) items.push_back(ToSjis(box->itemText(i)));
    return items;
}

bool CFolderDialogBase::OnInitDialog() {
    m_folder = ArchiveFolder(m_folder);
    m_fallback = m_folder;
    if (m_historyFile.empty()) m_historyFile = AppSettings::Global().GetHistoryFileName();
    const std::vector<std::string> items = LoadPathHistory(m_historyFile, m_folder);
    auto *box = Control<QComboBox>(m_comboId);
    box->clear();
    for (const std::string &item : items) box->addItem(FromSjis(item));
    if (!items.empty()) m_folder = items.front();  // the proposal, or what replaced it
    if (!platform::EqualNoCase(m_folder, m_fallback)) m_fallback = m_folder;
    // The base call shows m_folder in the box, so it comes after the list is filled and the folder
    // settled.
    return CTansuDialog::OnInitDialog();
}

void CFolderDialogBase::DoDataExchange(DataExchange &dx) { dx.Text(m_comboId, m_folder); }

void CFolderDialogBase::Browse() {
    if (!UpdateData(true)) return;
    CDlgFolderBrowse browser(this);
    browser.m_path = m_folder;
    if (browser.DoModal() != QDialog::Accepted) return;
    m_folder = browser.m_path;
    UpdateData(false);
}

void CFolderDialogBase::OnOK() {
    if (!UpdateData(true)) return;
    // An empty folder does not close the dialog: the fallback is shown, the browser opens, and OK
    // must be pressed again.
    if (m_folder.empty()) {
        m_folder = m_fallback;
        UpdateData(false);
        Browse();
        return;
    }
    if (!platform::EndsWithBackslash(m_folder)) m_folder += '\\';
    SavePathHistory(m_historyFile, HistoryItems(), m_folder);  // a history that cannot be written is ignored
    accept();
}
