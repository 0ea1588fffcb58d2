// The progress dialog of long library commands (the dialog module).
#include <QApplication>
#include <QProgressDialog>

#include "common/DialogParts.h"
#include "platform/Cp932.h"

namespace archivers::qt {

namespace {

class QtProgressView : public ProgressView {
public:
    QtProgressView(TansuWindow owner, std::string_view title)
        : m_dialog(QString(), QStringLiteral("中止"), 0, 100, static_cast<QWidget *>(owner)) {
        m_dialog.setWindowTitle(QString::fromStdString(platform::Cp932ToUtf8(title)));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.show();
    }
    void Update(std::string_view member, int percent) override {
        m_dialog.setLabelText(QString::fromStdString(platform::Cp932ToUtf8(member)));
        m_dialog.setValue(percent);
        QCoreApplication::processEvents();
    }
    bool Cancelled() override { return m_dialog.wasCanceled(); }

private:
    QProgressDialog m_dialog;
};

}  // namespace

std::unique_ptr<ProgressView> CreateProgressView(TansuWindow owner, std::string_view title) {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return nullptr;
    return std::make_unique<QtProgressView>(owner, title);
}

bool Available();
OverwriteAnswer AskOverwrite(TansuWindow owner, std::string_view text, bool offerNewName);
std::optional<std::string> AskNewName(TansuWindow owner, std::string_view currentName);
bool Confirm(TansuWindow owner, std::string_view question);

}  // namespace archivers::qt

extern "C" __attribute__((visibility("default"))) const archivers::DialogParts *TansuArchiverDialogParts() {
    using namespace archivers::qt;
    static const archivers::DialogParts parts{Available, AskOverwrite, AskNewName, Confirm, CreateProgressView};
    return &parts;
}
