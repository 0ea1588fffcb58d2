// Find dialog of the in-place text view (155): text, case, up or down.
#pragma once
#include "dialogs/CFindDialogBase.h"

class CDlgFindMain : public CFindDialogBase {
    Q_OBJECT
public:
    explicit CDlgFindMain(QWidget *parent = nullptr);

    std::vector<std::string> *m_history = nullptr;  // the search history, may be none
    int m_proposeDown = 1;                          // 0: "上検索" is the default button
    int m_up = 0;                                   // result: 1 up, 0 down

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};
