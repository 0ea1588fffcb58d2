#include "screen/Headless.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QImageWriter>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <iostream>

#include "archive/TansuDoc.h"
#include "platform/qt/Canvas.h"
#include "screen/TansuView.h"
#include <QScrollBar>

// Qt's own shortcut dispatch for a key delivered without the window system (as its test
// library does): menus' and buttons' mnemonics and shortcuts see the key first.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text, bool autorep, ushort count);

namespace screen {

namespace {

int WriteGrid(const platform::Canvas &canvas, QSize size, HeadlessMode mode, const std::string &pngPath,
              std::ostream *out) {
    if (mode == HeadlessMode::DumpScreen) {
        std::ostream &o = out ? *out : std::cout;
        o << canvas.Dump();
        o.flush();
        return o ? 0 : 1;
    }
    QImage image =
        canvas.Image().copy(0, 0, std::min(canvas.Width(), size.width()), std::min(canvas.Height(), size.height()));
    QImageWriter writer(QString::fromStdString(pngPath), "png");
    if (!writer.write(image)) {
        std::cerr << "tansu32: cannot write " << pngPath << ": " << writer.errorString().toStdString() << "\n";
        return 1;
    }
    return 0;
}

QSize ScreenClient() {
    const QSize cell = platform::Canvas::MeasureCell(StockScreenFont());
    return QSize(80 * cell.width() + 1, 25 * cell.height() + 2);
}

QString TextOfKey(int key, Qt::KeyboardModifiers mods) {
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Tab: return QStringLiteral("\t");
    case Qt::Key_Space: return QStringLiteral(" ");
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Escape: return QString(QChar(0x1B));
    default: break;
    }
    if (key >= 0x21 && key <= 0x7E) {
        const QChar c(key);
        return (mods & Qt::ShiftModifier) ? QString(c) : QString(c.toLower());
    }
    return {};
}

// The widget a key goes to: the focus widget of the open dialog or of the active window.
QWidget *KeyTarget(CTansuView &view) {
    if (QWidget *modal = QApplication::activeModalWidget()) return modal->focusWidget() ? modal->focusWidget() : modal;
    if (QWidget *focus = QApplication::focusWidget()) return focus;
    if (QWidget *active = QApplication::activeWindow()) return active;
    return &view;
}

void Deliver(QWidget *target, const KeyStroke &k) {
    QPointer<QWidget> guard(target);
    if (!qt_sendShortcutOverrideEvent(target, 0, k.key, k.modifiers, k.text, false, 1)) {
        if (!guard) return;
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QApplication::sendEvent(target, &press);
    }
    if (!guard) return;
    QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
    QApplication::sendEvent(target, &release);
}

// True when no window that an earlier key opened is still on its way to the screen.
bool Settled() {
    if (QWidget *modal = QApplication::activeModalWidget()) return modal->isVisible() && modal->focusWidget();
    return true;
}

// Short names users write for keys Qt spells otherwise ("PgDn" would be typed as four letters).
QString KeyNameAlias(const QString &word) {
    static const std::pair<const char *, const char *> kAliases[] = {
        {"PgDn", "PgDown"}, {"PageDown", "PgDown"}, {"PageUp", "PgUp"},
        {"Escape", "Esc"},  {"Delete", "Del"},      {"Insert", "Ins"},
    };
    const qsizetype plus = word.lastIndexOf(QLatin1Char('+'));
    const QString key = word.mid(plus + 1);
    for (const auto &[alias, name] : kAliases)
        if (key.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0)
            return word.left(plus + 1) + QLatin1String(name);
    return word;
}

}  // namespace

std::optional<std::vector<KeyStroke>> ParseKeys(const std::string &keys, std::string &error) {
    std::vector<KeyStroke> out;
    const QStringList words = QString::fromStdString(keys).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (word.size() == 1) {
            const QKeySequence seq = QKeySequence::fromString(word, QKeySequence::PortableText);
            const int key = seq.count() == 1 ? seq[0].key() : 0;
            out.push_back({key == Qt::Key_unknown ? 0 : key, Qt::NoModifier, word});
            continue;
        }
        const QKeySequence seq = QKeySequence::fromString(KeyNameAlias(word), QKeySequence::PortableText);
        if (seq.count() == 1 && seq[0].key() != Qt::Key_unknown && seq[0].key() != 0) {
            const int key = seq[0].key();
            const Qt::KeyboardModifiers mods = seq[0].keyboardModifiers();
            out.push_back({key, mods, TextOfKey(key, mods)});
            continue;
        }
        if (word.contains(QLatin1Char('+'))) {
            error = word.toStdString();
            return std::nullopt;
        }
        for (const QChar c : word) {
            const QKeySequence one = QKeySequence::fromString(QString(c), QKeySequence::PortableText);
            const int key = one.count() == 1 ? one[0].key() : 0;
            out.push_back({key == Qt::Key_unknown ? 0 : key, Qt::NoModifier, QString(c)});
        }
    }
    return out;
}

int RunKeyReplay(CTansuView &view, const std::vector<KeyStroke> &keys, HeadlessMode mode, const std::string &pngPath,
                 std::ostream *out, const CanvasOfWindow &canvasOf) {
    QWidget *frame = view.window();
    const QSize client = ScreenClient();
    for (int i = 0; i < 3 && view.ClientRect().size() != client; ++i) {
        frame->resize(frame->size() + (client - view.ClientRect().size()));
        QCoreApplication::processEvents();
    }
    frame->activateWindow();
    view.setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();

    int code = 0;
    std::size_t next = 0;
    int waited = 0;
    bool finished = false;
    QEventLoop loop;
    // Each step arms the next one first: a key that runs a dialog returns only when the
    // dialog ends, and a timer does not fire again while its own handler runs.
    std::function<void()> stepNow;
    auto schedule = [&] { QTimer::singleShot(25, &loop, [&] { stepNow(); }); };
    stepNow = [&] {
        if (finished) {
            // Dialogs still open end as cancelled, until the command that opened them returns.
            if (QWidget *modal = QApplication::activeModalWidget()) {
                schedule();
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
                return;
            }
            loop.quit();
            return;
        }
        schedule();
        // A window that never takes the focus holds the replay up for two seconds at most.
        if (!Settled() && ++waited < 80) return;
        waited = 0;
        if (next < keys.size()) {
            const KeyStroke k = keys[next++];
            Deliver(KeyTarget(view), k);
            return;
        }
        finished = true;
        QWidget *active = QApplication::activeWindow();
        const platform::Canvas *viewer = canvasOf && active && active != frame ? canvasOf(active) : nullptr;
        view.StopClock();
        view.PaintPending();
        if (viewer) {
            code = WriteGrid(*viewer, QSize(viewer->Width(), viewer->Height()), mode, pngPath, out);
        } else {
            if (mode == HeadlessMode::Screenshot) view.DrawClock();
            code = WriteGrid(view.GetCanvas(), client, mode, pngPath, out);
        }
    };
    schedule();
    loop.exec();
    return code;
}

int RunHeadless(CTansuDoc &doc, HeadlessMode mode, const std::string &pngPath, std::ostream *out) {
    CTansuView view(&doc);
    view.ReloadSettings(ScreenOptions(), false);
    // An 80 x 25 cell client; the vertical bar, when the list needs it, lies beside it.
    const QSize client = ScreenClient();
    const int hint = doc.GetCount() > 0 || !doc.GetPathName().empty() ? 0 : 1;
    view.resize(client);
    view.OnUpdate(hint);
    if (view.ClientRect().size() != client) {
        view.resize(view.size() + (client - view.ClientRect().size()));
        view.OnUpdate(hint);
    }
    view.StopClock();
    view.PaintPending();
    // The picture shows the screen as it stands after the first clock tick.
    if (mode == HeadlessMode::Screenshot) view.DrawClock();
    return WriteGrid(view.GetCanvas(), client, mode, pngPath, out);
}

}  // namespace screen
