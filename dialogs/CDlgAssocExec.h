// Associated-run dialog (153): program, parameters, working folder and window style.
#pragma once
#include <string>

#include "dialogs/CTansuDialog.h"

class CDlgAssocExec : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_ASSOC_PROGRAM = 1088, IDC_ASSOC_PARAMS = 1089, IDC_ASSOC_FOLDER = 1090, IDC_ASSOC_SHOW = 1091 };
    explicit CDlgAssocExec(QWidget *parent = nullptr);

    std::string m_program, m_parameters, m_folder;  // CP932
    int m_showMode = -1;                            // 0 normal, 1 maximised, 2 minimised

protected:
    void DoDataExchange(DataExchange &dx) override;
};
