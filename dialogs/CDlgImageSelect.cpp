#include "dialogs/CDlgImageSelect.h"
#include "dialogs/DialogParts.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Cp932.h"

namespace {
using dialog_parts::FromSjis;
QString Text(const char *utf8) { return FromSjis(platform::Sjis(utf8)); }
}  // namespace

CDlgImageSelect::CDlgImageSelect(QWidget *owner) : QDialog(owner) {
    setWindowTitle(Text("画像の選択"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont fixed("IPAGothic");
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Text("この画像ﾌｧｲﾙはOS2複数画像ﾌｧｲﾙです。")));
    layout->addWidget(new QLabel(Text("表示する画像を選択してください。")));
    auto *heading = new QLabel(Text("  画像ｻｲｽﾞ         解像度"));
    heading->setFont(fixed);
    layout->addWidget(heading);
    m_list = new QListWidget;
    m_list->setObjectName("1126");
    m_list->setFont(fixed);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText(Text("ｷｬﾝｾﾙ"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgImageSelect::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgImageSelect::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this] { QMetaObject::invokeMethod(this, &CDlgImageSelect::accept, Qt::QueuedConnection); });
}

int CDlgImageSelect::exec() {
    if (m_descriptions.size() <= 1) {
        m_index = 0;
        setResult(Accepted);
        return Accepted;
    }
    return QDialog::exec();
}

void CDlgImageSelect::showEvent(QShowEvent *event) {
    m_list->clear();
    for (const std::string &line : m_descriptions) m_list->addItem(FromSjis(line));
    if (m_list->count()) m_list->setCurrentRow(0);
    QDialog::showEvent(event);
}

void CDlgImageSelect::accept() {
    const int row = m_list->currentRow();
    if (row < 0 || !m_list->currentItem() || !m_list->currentItem()->isSelected()) return;
    m_index = row;
    QDialog::accept();
}

int CDlgImageSelect::Choose(QWidget *owner, const std::vector<std::string> &lines) {
    CDlgImageSelect dialog(owner);
    dialog.m_descriptions = lines;
    return dialog.exec() == Accepted ? dialog.m_index : -1;
}
