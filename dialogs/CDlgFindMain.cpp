#include "dialogs/CDlgFindMain.h"

#include <QPushButton>

CDlgFindMain::CDlgFindMain(QWidget *parent) : CFindDialogBase(parent) {
    connect(UpButton(), &QPushButton::clicked, this, [this]() {
        if (!UpdateData(true)) return;
        m_up = 1;
        accept();
    });
}

bool CDlgFindMain::OnInitDialog() {
    FillHistory(m_history);
    SetDefaultUp(m_proposeDown == 0);
    return CFindDialogBase::OnInitDialog();
}

void CDlgFindMain::OnOK() {
    if (!UpdateData(true)) return;
    m_up = 0;
    accept();
}
