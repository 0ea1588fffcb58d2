#include "dialogs/CDlgImageProgress.h"
#include "dialogs/DialogParts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Cp932.h"
#include "platform/qt/QtPlatform.h"

namespace {

using dialog_parts::FromSjis;

bool IsCancelKey(const QEvent *event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

}  // namespace

CDlgImageProgress::CDlgImageProgress(QWidget *owner) : QDialog(owner) {
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(FromSjis(platform::Sjis("画像の展開")));
    m_message = new QLabel;
    m_message->setObjectName("1001");
    m_message->setMinimumWidth(260);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    const dialog_parts::ProgressControls controls = dialog_parts::AddProgressControls(layout, 1, "1118", &m_cancelled);
    m_bar = controls.bar;
    m_cancel = controls.cancel;
    dialog_parts::CenterOverOwner(this);
    show();
}

CDlgImageProgress::~CDlgImageProgress() = default;

void CDlgImageProgress::reject() { m_cancelled = true; }

void CDlgImageProgress::SetText(std::string_view cp932) {
    m_message->setText(FromSjis(cp932));
    m_cancel->setText(FromSjis(platform::Sjis("ｷｬﾝｾﾙ")));
}

void CDlgImageProgress::SetRange(int range) { m_bar->setRange(0, std::max(range, 0)); }

void CDlgImageProgress::SetPosition(int position) { m_bar->setValue(position); }

bool CDlgImageProgress::eventFilter(QObject *watched, QEvent *event) {
    if (IsCancelKey(event)) {
        if (event->type() == QEvent::KeyPress) m_cancelled = true;
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgImageProgress::PumpMessages() {
    QPointer<CDlgImageProgress> self(this);
    qApp->installEventFilter(this);
    QCoreApplication::processEvents();
    if (self) qApp->removeEventFilter(this);
}
