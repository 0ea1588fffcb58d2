#include "dialogs/CDlgImageProgress.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/Cp932.h"
#include "platform/qt/QtPlatform.h"

namespace {

QString FromSjis(std::string_view s) { return QString::fromStdString(platform::Cp932ToUtf8(s)); }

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
    m_bar = new QProgressBar;
    m_bar->setObjectName("1002");
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(FromSjis(platform::Sjis("ｷｬﾝｾﾙ")));
    m_cancel->setObjectName("1118");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_bar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    adjustSize();
    const QWidget *frame = owner ? owner->window() : nullptr;
    const QRect area =
        frame ? frame->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    move(area.center() - rect().center());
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
