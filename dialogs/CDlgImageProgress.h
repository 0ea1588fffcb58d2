// Modeless picture progress window (136) "画像の展開": message, progress bar, cancel button.
#pragma once
#include <QDialog>
#include <string_view>

class QLabel;
class QProgressBar;
class QPushButton;

class CDlgImageProgress : public QDialog {
    Q_OBJECT
public:
    // Created and shown at once, centred over its owner.
    explicit CDlgImageProgress(QWidget *owner);
    ~CDlgImageProgress() override;

    void SetText(std::string_view cp932);
    void SetRange(int range);
    void SetPosition(int position);
    void PumpMessages();
    bool IsCancelled() const { return m_cancelled; }
    void Cancel() { m_cancelled = true; }

    QLabel *Message() const { return m_message; }
    QProgressBar *Bar() const { return m_bar; }
    QPushButton *CancelButton() const { return m_cancel; }

protected:
    void reject() override;  // Esc and the close box count as cancel

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    QLabel *m_message;      // 1001
    QProgressBar *m_bar;    // 1002
    QPushButton *m_cancel;  // 1118
    bool m_cancelled = false;
};
