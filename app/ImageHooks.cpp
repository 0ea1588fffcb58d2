#include "app/ImageHooks.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <memory>

#include "dialogs/CDlgImageProgress.h"
#include "dialogs/CDlgImageSelect.h"
#include "image/ImageUi.h"
#include "platform/qt/QtPlatform.h"

namespace {

// The window of one load; destroyed with the owner's object or when its owner window goes.
class OwnedImageProgress : public ImageProgress {
public:
    explicit OwnedImageProgress(QWidget *owner) : m_dialog(new CDlgImageProgress(owner)) {}
    ~OwnedImageProgress() override {
        if (m_dialog) {
            m_dialog->hide();
            m_dialog->deleteLater();
        }
    }
    void SetText(std::string_view cp932) override {
        if (m_dialog) m_dialog->SetText(cp932);
    }
    void SetRange(int range) override {
        if (m_dialog) m_dialog->SetRange(range);
    }
    void SetPosition(int position) override {
        if (m_dialog) m_dialog->SetPosition(position);
    }
    void PumpMessages() override {
        if (m_dialog) m_dialog->PumpMessages();
    }
    bool IsCancelled() const override { return !m_dialog || m_dialog->IsCancelled(); }

private:
    QPointer<CDlgImageProgress> m_dialog;
};

}  // namespace

void InstallImageHooks() {
    ImageUiHooks hooks;
    hooks.createProgress = [](void *owner) -> std::unique_ptr<ImageProgress> {
        QWidget *parent = owner ? static_cast<QWidget *>(owner) : platform::qt::MainWindow();
        return std::make_unique<OwnedImageProgress>(parent);
    };
    hooks.chooseImage = [](void *owner, const std::vector<std::string> &lines) {
        QWidget *parent = owner ? static_cast<QWidget *>(owner) : platform::qt::MainWindow();
        return CDlgImageSelect::Choose(parent, lines);
    };
    hooks.displayBits = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->depth() : 32;
    };
    hooks.focusMainWindow = [] {
        if (QWidget *main = platform::qt::MainWindow()) main->setFocus();
    };
    SetImageUiHooks(hooks);
}
