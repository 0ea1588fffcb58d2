// Sort dialog (142): a key button, then the direction; "ソートなし" ends at once.
#pragma once
#include "dialogs/CTansuDialog.h"

class CDlgSort : public CTansuDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_SORT_NAME = 1015,
        IDC_SORT_EXT = 1016,
        IDC_SORT_DATE = 1017,
        IDC_SORT_SIZE = 1018,
        IDC_SORT_NONE = 1019,
        IDC_SORT_ASCEND = 1020,
        IDC_SORT_DESCEND = 1022
    };
    explicit CDlgSort(QWidget *parent = nullptr);

    int m_key = 0;         // 0 name, 1 extension, 2 date, 3 size, 4 none
    int m_descending = 0;  // 0 ascending, 1 descending

protected:
    bool OnInitDialog() override;

private:
    void SetStage(bool direction);
};
