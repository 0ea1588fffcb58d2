#include "dialogs/CDlgReorder.h"

#include <QListWidget>
#include <QPushButton>

#include <utility>

using dialog_parts::Ctl;

CDlgReorder::CDlgReorder(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("ファイルの並び替え"));
    Build({{Ctl::Row},
           {Ctl::List, IDC_REORDER_LIST, "ファイル名(&N):", 40},
           {Ctl::Columns},
           {Ctl::Stretch},
           {Ctl::Button, IDC_REORDER_UP, "↑(&U):"},
           {Ctl::Button, IDC_REORDER_DOWN, "↓(&D):"},
           {Ctl::Stretch},
           {Ctl::End},
           {Ctl::End}});
    AddOkCancel();
    Control<QListWidget>(IDC_REORDER_LIST)->setMinimumHeight(fontMetrics().height() * 12);
    connect(Control<QPushButton>(IDC_REORDER_UP), &QPushButton::clicked, this, [this]() { Move(-1); });
    connect(Control<QPushButton>(IDC_REORDER_DOWN), &QPushButton::clicked, this, [this]() { Move(1); });
}

void CDlgReorder::SetData(std::vector<std::string> &names, const std::vector<uint16_t> &order) {
    m_names = std::move(names);
    names.clear();
    m_order = order;
    m_order.resize(m_names.size());
}

bool CDlgReorder::OnInitDialog() {
    auto *list = Control<QListWidget>(IDC_REORDER_LIST);
    for (const std::string &name : m_names) list->addItem(dialog_parts::FromSjis(name));
    m_names.clear();
    m_names.shrink_to_fit();
    return CTansuDialog::OnInitDialog();
}

void CDlgReorder::Move(int delta) {
    auto *list = Control<QListWidget>(IDC_REORDER_LIST);
    const int s = list->currentRow();
    const int t = s + delta;
    if (s < 0 || !list->currentItem() || !list->currentItem()->isSelected() || t < 0 || t >= list->count()) return;
    if (std::size_t(t) < m_order.size() && std::size_t(s) < m_order.size()) std::swap(m_order[s], m_order[t]);
    QListWidgetItem *item = list->takeItem(s);
    list->insertItem(t, item);
    list->setCurrentRow(t);
}
