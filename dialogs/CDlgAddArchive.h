// Add dialog (157): method, folder names, archive time, delete sources; the name group stays inactive.
#pragma once
#include <string>

#include "archive/DocDialogs.h"
#include "dialogs/CTansuDialog.h"

class CDlgAddArchive : public CTansuDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_ADD_METHOD = 1098,
        IDC_ADD_FILTERMODE = 1102,
        IDC_ADD_FILTER = 1104,
        IDC_ADD_SAVEPATH = 1105,
        IDC_ADD_TIMESTAMP = 1106,
        IDC_ADD_DELETESOURCE = 1107
    };
    explicit CDlgAddArchive(QWidget *parent = nullptr);

    int m_method = -1;
    int m_savePath = 0;
    int m_timeStamp = 0;
    int m_deleteSource = 0;
    int m_filterMode = -1;
    std::string m_filter;  // CP932

    void SetChoice(const AddArchiveChoice &c);
    void GetChoice(AddArchiveChoice &c) const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange &dx) override;
};
