// Cancels the progress dialog shown in a window at the second look at it, a few members into the
// command (the first look may come before anything was done).
#pragma once
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

namespace testkit {

class CancelProgressLater {
public:
    explicit CancelProgressLater(QWidget &window) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &window]() {
            for (auto *d : window.findChildren<QProgressDialog *>())
                if (d->isVisible() && !d->wasCanceled() && ++m_looks == 2) d->cancel();
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
    int m_looks = 0;
};

}  // namespace testkit
