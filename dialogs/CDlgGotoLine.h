// Go-to-line dialog (154): the line number, tested for being an integer only.
#pragma once
#include <cstdint>

#include "dialogs/CTansuDialog.h"

class CDlgGotoLine : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_LINE_NUMBER = 1094 };
    explicit CDlgGotoLine(QWidget *parent = nullptr);
    int32_t m_line = 0;

protected:
    void DoDataExchange(DataExchange &dx) override { dx.Int(IDC_LINE_NUMBER, m_line); }
};
