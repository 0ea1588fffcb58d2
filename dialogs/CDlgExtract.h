// Extract dialog (137): destination folder with history, time check, paths, inquiries, open afterwards.
#pragma once
#include "dialogs/CFolderDialogBase.h"

class CDlgExtract : public CFolderDialogBase {
    Q_OBJECT
public:
    enum : int {
        IDC_EXTRACT_FOLDER = 1003,
        IDC_EXTRACT_WITHPATH = 1012,
        IDC_EXTRACT_NOCHECKTIME = 1013,
        IDC_EXTRACT_NOINQUIRY = 1014,
        IDC_EXTRACT_OPENFOLDER = 1059
    };
    explicit CDlgExtract(QWidget *parent = nullptr);

    int m_noCheckTime = 0;
    int m_withPath = 0;
    int m_noInquiry = 0;
    int m_openFolder = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange &dx) override;
};
