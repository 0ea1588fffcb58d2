// The folder dialogs (extract, self-extracting archive): a folder combo box filled from the
// path history, a browse button, and OK that completes the folder and rewrites the history.
#pragma once
#include <string>
#include <vector>

#include "dialogs/CTansuDialog.h"

class CFolderDialogBase : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_BROWSE = 1005 };

    // In: the archive's path; out: the chosen folder, ending in '\'. CP932 DOS paths.
    std::string m_folder;
    // The archive's folder, taken when OK finds the folder empty.
    std::string m_fallback;
    // The path-history file (default: the settings' history file name).
    std::string m_historyFile;

    // The folder of an archive path: the text before its last '\' or '/', with a '\' appended
    // when the path holds more than one separator (a drive root gives "D:").
    static std::string ArchiveFolder(const std::string &archivePath);
    // The combo box's items (CP932).
    std::vector<std::string> HistoryItems() const;

protected:
    CFolderDialogBase(QWidget *parent, int comboId);
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(DataExchange &dx) override;
    // Runs the folder browser on the folder; on OK the folder becomes its result.
    void Browse();

private:
    int m_comboId;
};
