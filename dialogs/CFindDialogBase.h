// The controls the two find dialogs share: search text with its history, case check box,
// "上検索" and "下検索" (OK).
#pragma once
#include <string>
#include <vector>

#include "dialogs/CTansuDialog.h"

class QPushButton;

class CFindDialogBase : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_FIND_TEXT = 1095, IDC_FIND_UP = 1096, IDC_FIND_CASE = 1097 };

    std::string m_text;  // CP932
    int m_caseSensitive = 0;

protected:
    explicit CFindDialogBase(QWidget *parent);
    void DoDataExchange(DataExchange &dx) override;
    // Lists every non-empty history text in order; the text becomes the first one listed.
    void FillHistory(const std::vector<std::string> *history);
    // Makes "上検索" (or OK) the default button.
    void SetDefaultUp(bool up);
    QPushButton *UpButton() const;
    QPushButton *DownButton() const;
};
