#include "dialogs/CDlgAddArchive.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/DialogParts.h"

#include "platform/Cp932.h"

namespace {
int Checked(int v) { return v == 1 ? 1 : 0; }
}  // namespace

CDlgAddArchive::CDlgAddArchive(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("書庫への追加"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto *layout = new QVBoxLayout(this);

    m_methods = dialog_parts::AddMethodGroup(this, layout);

    m_savePathBox = new QCheckBox(QStringLiteral("ﾃﾞｨﾚｸﾄﾘ名を保存(&P):"), this);
    m_timeStampBox = new QCheckBox(QStringLiteral("書庫の日時を最新のﾌｧｲﾙに合わせる(&T):"), this);
    m_deleteSourceBox = new QCheckBox(QStringLiteral("圧縮元ﾌｧｲﾙの削除(&R):"), this);
    layout->addWidget(m_savePathBox);
    layout->addWidget(m_timeStampBox);
    layout->addWidget(m_deleteSourceBox);

    auto *nameBox = new QGroupBox(QStringLiteral("ファイル名の指定"), this);
    auto *nameLayout = new QVBoxLayout(nameBox);
    m_filterModes = new QButtonGroup(this);
    auto *only = new QRadioButton(QStringLiteral("該当ﾌｧｲﾙのみ(&M):"), nameBox);
    auto *except = new QRadioButton(QStringLiteral("指定ﾌｧｲﾙ除外(&X):"), nameBox);
    m_filterModes->addButton(only, 0);
    m_filterModes->addButton(except, 1);
    m_filterEdit = new QLineEdit(nameBox);
    nameLayout->addWidget(only);
    nameLayout->addWidget(except);
    nameLayout->addWidget(m_filterEdit);
    nameBox->setEnabled(false);
    layout->addWidget(nameBox);

    dialog_parts::AddOkCancel(this, layout, [this]() {
        m_method = m_methods->checkedId();
        m_savePath = m_savePathBox->isChecked() ? 1 : 0;
        m_timeStamp = m_timeStampBox->isChecked() ? 1 : 0;
        m_deleteSource = m_deleteSourceBox->isChecked() ? 1 : 0;
    });
}

int CDlgAddArchive::DoModal() {
    if (QAbstractButton *b = m_methods->button(m_method)) b->setChecked(true);
    m_savePathBox->setChecked(Checked(m_savePath));
    m_timeStampBox->setChecked(Checked(m_timeStamp));
    m_deleteSourceBox->setChecked(Checked(m_deleteSource));
    if (QAbstractButton *b = m_filterModes->button(m_filterMode)) b->setChecked(true);
    m_filterEdit->setText(m_filter);
    return exec();
}

void CDlgAddArchive::SetChoice(const AddArchiveChoice &c) {
    m_method = c.method;
    m_savePath = c.savePath;
    m_timeStamp = c.timeStamp;
    m_deleteSource = c.deleteSource;
    m_filterMode = c.filterMode;
    m_filter = QString::fromStdString(platform::Cp932ToUtf8(c.filter));
}

void CDlgAddArchive::GetChoice(AddArchiveChoice &c) const {
    c.method = m_method;
    c.savePath = m_savePath;
    c.timeStamp = m_timeStamp;
    c.deleteSource = m_deleteSource;
    c.filterMode = m_filterMode;
    c.filter = platform::Utf8ToCp932Lossy(m_filter.toStdString());
}
