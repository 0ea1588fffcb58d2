// Modeless progress window of direct archive rewriting: archive name, member name,
// progress bar and Cancel.
#pragma once
#include <QDialog>

#include "lzh/RewriteProgress.h"

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressDialog : public QDialog, public RewriteProgress {
    Q_OBJECT
public:
    // Hidden until the first caption is set; centred over its owner then.
    explicit ProgressDialog(QWidget *owner);
    ~ProgressDialog() override;

    void SetCaption(std::string_view caption, std::string_view archiveName) override;
    void Step(bool hasName, std::string_view memberName, uint32_t range, uint32_t position) override;
    bool IsCancelled() const override { return m_cancelled; }
    void Close() override;

    // Lets the LZH engine create progress windows, show progress in the frame title and
    // give the focus back. Call once at start-up.
    static void InstallLzhHooks();

    bool m_cancelled = false;

    QLabel *ArchiveLabel() const { return m_archiveName; }
    QLabel *MemberLabel() const { return m_memberName; }
    QProgressBar *Bar() const { return m_bar; }
    QPushButton *CancelButton() const { return m_cancel; }

protected:
    void reject() override;  // Esc and the close box count as Cancel

private:
    QLabel *m_archiveName;  // 1108
    QLabel *m_memberName;   // 1109
    QProgressBar *m_bar;    // 1002
    QPushButton *m_cancel;
};
