/*
 * Shows the progress of an archive rewrite in a modeless window and hands it to the LZH engine
 * through hooks. The engine gets an OwnedProgress, which forwards captions and steps to a
 * ProgressDialog and survives the window's deletion. Cancelling never stops work directly: the
 * button, Esc and the close box set m_cancelled, which is read through IsCancelled. Nothing here
 * clears the flag, so each run needs a new dialog.
 */
#include "dialogs/ProgressDialog.h"
#include "dialogs/DialogParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "lzh/LzhUi.h"
#include "platform/Cp932.h"
#include "platform/qt/QtPlatform.h"

namespace {

using dialog_parts::FromSjis;

constexpr int kBarSteps = 1000;

}  // namespace

ProgressDialog::ProgressDialog(QWidget *owner) : QDialog(owner) {
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(FromSjis(platform::Sjis("書庫ﾌｧｲﾙ名:"))), 0, 0);
    m_archiveName = new QLabel;
    m_archiveName->setObjectName("1108");
    m_archiveName->setMinimumWidth(300);
    grid->addWidget(m_archiveName, 0, 1);
    grid->addWidget(new QLabel(FromSjis(platform::Sjis("格納ﾌｧｲﾙ名:"))), 1, 0);
    m_memberName = new QLabel;
    m_memberName->setObjectName("1109");
    grid->addWidget(m_memberName, 1, 1);
    // The layout is installed on the dialog first, so widgets added to it later get the dialog as
    // their parent.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    const dialog_parts::ProgressControls controls =
        dialog_parts::AddProgressControls(layout, kBarSteps, "2", &m_cancelled);
    m_bar = controls.bar;
    m_cancel = controls.cancel;
}

ProgressDialog::~ProgressDialog() = default;

// The base reject is not called, so the window stays visible until the work ends and Close hides
// it.
void ProgressDialog::reject() { m_cancelled = true; }

void ProgressDialog::SetCaption(std::string_view caption, std::string_view archiveName) {
    setWindowTitle(FromSjis(caption));
    m_archiveName->setText(FromSjis(archiveName));
    // The texts are set before centring, which measures the dialog, and the move precedes show so
    // that the window doesn't jump.
    if (isHidden()) {
        dialog_parts::CenterOverOwner(this);
        show();
    }
}

void ProgressDialog::Step(bool hasName, std::string_view memberName, uint32_t range, uint32_t position) {
    if (hasName) m_memberName->setText(FromSjis(memberName));
    // After a cancel the bar freezes, while member names are still updated.
    if (m_cancelled) return;
    // The bar shows the share of the range, whatever its size.
    const uint64_t value = range ? std::min<uint64_t>(position, range) * kBarSteps / range : 0;
    // The product is 64-bit because position * 1000 can exceed 32 bits: 3,000,000,000 of
    // 4,000,000,000 gives 750. Clamping to range keeps the value within 1000, and a range of 0
    // shows an empty bar.
    m_bar->setValue(static_cast<int>(value));
}

// Uses hide, because QDialog's close would go through reject and mark the run as cancelled.
void ProgressDialog::Close() { hide(); }

namespace {

// Owns a progress window for the engine; the window goes when the run ends or its owner goes.
class OwnedProgress : public RewriteProgress {
public:
    explicit OwnedProgress(QWidget *owner) : m_dialog(new ProgressDialog(owner)) {}
    ~OwnedProgress() override {
        if (m_dialog) {
            m_dialog->hide();
            // Deferred deletion lets events already being handled for the window finish first.
            m_dialog->deleteLater();
        }
    }
    void SetCaption(std::string_view caption, std::string_view archiveName) override {
        if (m_dialog) m_dialog->SetCaption(caption, archiveName);
    }
    void Step(bool hasName, std::string_view name, uint32_t range, uint32_t position) override {
        if (m_dialog) m_dialog->Step(hasName, name, range, position);
    }
    // A window deleted along with its owner counts as cancelled, so the run doesn't go on without
    // a way to stop it.
    bool IsCancelled() const override { return !m_dialog || m_dialog->IsCancelled(); }
    void Close() override {
        if (m_dialog) m_dialog->Close();
    }

private:
    // Becomes null by itself when Qt deletes the dialog with its parent, hence the test before
    // each use.
    QPointer<ProgressDialog> m_dialog;
};

// The pointer must have been a QWidget pointer when it became void, as the cast can't adjust it.
// The result can be null, so callers test it.
QWidget *FrameOf(void *window) {
    auto *w = static_cast<QWidget *>(window);
    return w ? w->window() : platform::qt::MainWindow();
}

}  // namespace

void ProgressDialog::InstallLzhHooks() {
    LzhUiHooks hooks;
    hooks.frameTitle = [](void *window) {
        QWidget *frame = FrameOf(window);
        return frame ? platform::Utf8ToCp932Lossy(frame->windowTitle().toStdString()) : std::string();
    };
    hooks.setFrameTitle = [](void *window, std::string_view title) {
        if (QWidget *frame = FrameOf(window)) frame->setWindowTitle(FromSjis(title));
    };
    hooks.createProgress = [](void *owner) -> std::unique_ptr<RewriteProgress> {
        return std::make_unique<OwnedProgress>(static_cast<QWidget *>(owner));
    };
    hooks.restoreFocus = [](void *window) {
        if (auto *w = static_cast<QWidget *>(window)) w->setFocus();
    };
    SetLzhUiHooks(hooks);
}
