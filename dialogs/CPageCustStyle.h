// Environment sheet, page "一般" (150): history file, confirmations, appearance, Enter key,
// and the work drive shown among the fixed drives.
#pragma once
#include <string>

#include "dialogs/CPropertySheet.h"

class CPageCustStyle : public CPropertyPage {
    Q_OBJECT
public:
    enum : int {
        IDC_LANGUAGE = 1060,
        IDC_DOUBLELINE = 1061,
        IDC_ROUNDRECT = 1062,
        IDC_TAGMARK = 1064,
        IDC_HISTORYFILE = 1071,
        IDC_ACTONENTER = 1072,
        IDC_WORKDRIVE = 1087,
        IDC_NOQUESTION = 1131
    };
    CPageCustStyle();

    std::string m_historyFile;  // CP932
    int m_noQuestion = 0, m_language = 0, m_doubleLine = 0, m_roundRect = 0;
    int m_tagMarkType = -1, m_actOnEnter = -1;

    // Lists "[-X-]" for every fixed drive in the system's order and selects the work drive's
    // item (letters compared without case), else the first fixed drive. The list only shows the
    // work drive: the sheet stores nothing from it (the work folder may hold copies in use).
    void OnInitDialog() override;

protected:
    void DoDataExchange(DataExchange &dx) override;
};
