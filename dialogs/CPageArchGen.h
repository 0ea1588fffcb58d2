// Archiver sheet, page "一般" (146): basic behaviour and the default compression method.
#pragma once
#include "dialogs/CPropertySheet.h"

class CPageArchGen : public CPropertyPage {
    Q_OBJECT
public:
    enum : int {
        IDC_WITHPATH = 1034,
        IDC_NOCHECKTIME = 1035,
        IDC_USETIMESTUMP = 1037,
        IDC_PACKARCHIVE = 1038,
        IDC_NOREPLACEREADONLY = 1039,
        IDC_CHECKHEADERCRC = 1040,
        // First of three radios; 1052 and 1053 belong to the other two and must stay free.
        IDC_ARCHTYPE = 1051
    };
    CPageArchGen();

    // 1 is ticked and 0 is not; another value is shown unticked.
    int m_withPath = 0, m_noCheckTime = 0, m_useTimeStump = 0, m_noReplaceReadOnly = 0, m_checkHeaderCRC = 0,
        m_packArchive = 0;
    // 0 to 2 in radio order; -1 leaves the group unticked.
    int m_archType = -1;

protected:
    void DoDataExchange(DataExchange &dx) override;
};
