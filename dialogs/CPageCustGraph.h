// Environment sheet, page "画像" (151): 24-bit pictures and window fitting.
#pragma once
#include "dialogs/CPropertySheet.h"

class CPageCustGraph : public CPropertyPage {
    Q_OBJECT
public:
    enum : int { IDC_DECREASECOLOR = 1066, IDC_AUTORESIZE = 1070 };
    CPageCustGraph();

    int m_decreaseColor = -1, m_autoResize = 0;

protected:
    void DoDataExchange(DataExchange &dx) override;
};
