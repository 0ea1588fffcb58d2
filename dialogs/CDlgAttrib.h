// Attribute dialog (160): read-only, hidden, system and archive check boxes.
#pragma once
#include <cstdint>

#include "dialogs/CTansuDialog.h"

class CDlgAttrib : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_ATTR_READONLY = 1114, IDC_ATTR_HIDDEN = 1115, IDC_ATTR_SYSTEM = 1116, IDC_ATTR_ARCHIVE = 1117 };
    explicit CDlgAttrib(QWidget *parent = nullptr);

    // Members from attribute bits: read-only 1, hidden 2, system 4, archive 32.
    void SetAttributes(uint32_t bits);
    // v with its lowest byte rebuilt from the four members; the bits above it stay.
    uint32_t MakeAttributes(uint32_t v) const;

    int m_readOnly = 0, m_hidden = 0, m_system = 0, m_archive = 0;

protected:
    void DoDataExchange(DataExchange &dx) override;
};
