#include "dialogs/CFindDialogBase.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

using dialog_parts::Ctl;

CFindDialogBase::CFindDialogBase(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("文字列の検索"));
    Build({{Ctl::Combo, IDC_FIND_TEXT, "検索文字列(&N):", 30},
           {Ctl::Check, IDC_FIND_CASE, "大文字／小文字を区別する(&C):"}});
    QDialogButtonBox *box = AddOkCancel();
    auto *up = new QPushButton(QStringLiteral("上検索(&H):"), this);
    up->setObjectName(QString::number(IDC_FIND_UP));
    m_controls.Add(IDC_FIND_UP, up);
    box->addButton(up, QDialogButtonBox::ActionRole);
    DownButton()->setText(QStringLiteral("下検索(&L):"));
    up->setAutoDefault(true);
    DownButton()->setAutoDefault(true);
    SetDefaultUp(false);
}

QPushButton *CFindDialogBase::UpButton() const { return Control<QPushButton>(IDC_FIND_UP); }
QPushButton *CFindDialogBase::DownButton() const { return Control<QPushButton>(dialog_parts::kIdOk); }

void CFindDialogBase::DoDataExchange(DataExchange &dx) {
    dx.Text(IDC_FIND_TEXT, m_text);
    dx.Check(IDC_FIND_CASE, m_caseSensitive);
}

void CFindDialogBase::FillHistory(const std::vector<std::string> *history) {
    auto *box = Control<QComboBox>(IDC_FIND_TEXT);
    box->clear();
    bool any = false;
    if (history)
        for (const std::string &s : *history) {
            if (s.empty()) continue;
            box->addItem(dialog_parts::FromSjis(s));
            if (!any) m_text = s;
            any = true;
        }
}

void CFindDialogBase::SetDefaultUp(bool up) {
    UpButton()->setDefault(up);
    DownButton()->setDefault(!up);
}
