// Quote-prefix dialog (163).
#pragma once
#include <string>

#include "dialogs/CTansuDialog.h"

class CDlgQuote : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_QUOTE_PREFIX = 1123 };
    explicit CDlgQuote(QWidget *parent = nullptr);
    std::string m_prefix;  // CP932

protected:
    void DoDataExchange(DataExchange &dx) override { dx.Text(IDC_QUOTE_PREFIX, m_prefix); }
};
