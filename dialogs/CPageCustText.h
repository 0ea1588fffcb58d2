// Environment sheet, page "ﾃｷｽﾄ" (152): pagers, tab width, wrapping, marks, the editor key.
#pragma once
#include <cstdint>

#include "dialogs/CPropertySheet.h"

class CPageCustText : public CPropertyPage {
    Q_OBJECT
public:
    enum : int {
        IDC_TABCOLUMN = 1074,
        // First of two radios, so 1076 is taken as well.
        IDC_MARGINMODE = 1075,
        IDC_RIGHTMARGIN = 1077,
        IDC_PAGERENABLED = 1078,
        IDC_UNDERLINE = 1079,
        IDC_DISPCRCODE = 1080,
        IDC_USEYOMITE = 1081,
        // First of two radios, so 1083 is taken as well.
        IDC_ACTEDITKEY = 1082,
        IDC_USELHADECODE = 1151
    };
    CPageCustText();

    int m_pagerEnabled = 0, m_useYomite = 0, m_useLhaDecode = 0, m_dispCrCode = 0, m_underLine = 0;
    // Both need a value above 0 before the page opens: a 0 is shown as it is, but refused when the
    // page is read.
    int32_t m_tabColumn = 0, m_rightMargin = 0;
    int m_marginMode = -1, m_actEditKey = -1;

protected:
    void DoDataExchange(DataExchange &dx) override;
};
