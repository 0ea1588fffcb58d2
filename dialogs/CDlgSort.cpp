#include "dialogs/CDlgSort.h"

#include <QPushButton>

using dialog_parts::Ctl;

CDlgSort::CDlgSort(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("ファイルのソート"));
    Build({{Ctl::Columns},
           {Ctl::Button, IDC_SORT_NAME, "ファイル名順(&N):"},
           {Ctl::Button, IDC_SORT_EXT, "拡張子名順(&E):"},
           {Ctl::Button, IDC_SORT_DATE, "日付順(&D):"},
           {Ctl::Button, IDC_SORT_SIZE, "ファイルサイズ順(&S):"},
           {Ctl::Button, IDC_SORT_NONE, "ソートなし(&X):"},
           {Ctl::NextColumn},
           {Ctl::Button, IDC_SORT_ASCEND, "昇順(&U):"},
           {Ctl::Button, IDC_SORT_DESCEND, "降順(&D):"},
           {Ctl::Stretch},
           {Ctl::Button, dialog_parts::kIdCancel, "ｷｬﾝｾﾙ"},
           {Ctl::End}});
    const int keys[] = {IDC_SORT_NAME, IDC_SORT_EXT, IDC_SORT_DATE, IDC_SORT_SIZE};
    for (int i = 0; i < 4; ++i)
        connect(Control<QPushButton>(keys[i]), &QPushButton::clicked, this, [this, i]() {
            m_key = i;
            SetStage(true);
        });
    connect(Control<QPushButton>(IDC_SORT_NONE), &QPushButton::clicked, this, [this]() {
        m_key = 4;
        accept();
    });
    connect(Control<QPushButton>(IDC_SORT_ASCEND), &QPushButton::clicked, this, [this]() {
        m_descending = 0;
        accept();
    });
    connect(Control<QPushButton>(IDC_SORT_DESCEND), &QPushButton::clicked, this, [this]() {
        m_descending = 1;
        accept();
    });
    connect(Control<QPushButton>(dialog_parts::kIdCancel), &QPushButton::clicked, this, &CDlgSort::reject);
    for (QPushButton *b : findChildren<QPushButton *>()) b->setAutoDefault(true);
    Control<QPushButton>(IDC_SORT_NAME)->setDefault(true);
}

bool CDlgSort::OnInitDialog() {
    SetStage(false);
    return true;
}

void CDlgSort::SetStage(bool direction) {
    for (int id : {IDC_SORT_NAME, IDC_SORT_EXT, IDC_SORT_DATE, IDC_SORT_SIZE, IDC_SORT_NONE})
        Control(id)->setEnabled(!direction);
    for (int id : {IDC_SORT_ASCEND, IDC_SORT_DESCEND}) Control(id)->setEnabled(direction);
    auto *focus = Control<QPushButton>(direction ? IDC_SORT_ASCEND : IDC_SORT_NAME);
    focus->setDefault(true);
    focus->setFocus(Qt::OtherFocusReason);
}
