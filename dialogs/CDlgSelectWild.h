// Wildcard selection dialog (165).
#pragma once
#include <string>

#include "dialogs/CTansuDialog.h"

class CDlgSelectWild : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_WILDCARD = 1124 };
    explicit CDlgSelectWild(QWidget *parent = nullptr);
    std::string m_wildcard;  // CP932

protected:
    void DoDataExchange(DataExchange &dx) override { dx.Text(IDC_WILDCARD, m_wildcard); }
};
