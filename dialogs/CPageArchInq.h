// Archiver sheet, page "問い合わせ" (147): suppressed inquiries and what to do with existing files.
#pragma once
#include "dialogs/CPropertySheet.h"

class CPageArchInq : public CPropertyPage {
    Q_OBJECT
public:
    enum : int {
        IDC_NOINQ_MKDIR = 1041,
        IDC_NOINQ_REMOVE = 1042,
        IDC_NOINQ_DISKSPACE = 1043,
        IDC_NOINQ_NEWNAME = 1044,
        IDC_OVERWRITEMODE = 1048
    };
    CPageArchInq();

    int m_noInquiryMkDir = 0, m_noInquiryRemove = 0, m_noInquiryDiskSpace = 0, m_noInquiryNewName = 0;
    int m_overWriteMode = -1;

protected:
    void DoDataExchange(DataExchange &dx) override;
};
