/*
 * Connects the platform's message boxes and event hooks to Qt. InstallQtPlatform registers the
 * message box handler, puts an event filter on the application and fills the hooks with functions
 * that use the filter, the main window and the wait cursor count kept here. A loop that can be
 * interrupted begins a watch, pumps events so that key and mouse presses reach the filter, polls
 * for the last one and ends the watch. The application object must exist before the call, or no
 * filter is installed.
 */
#include "platform/qt/QtPlatform.h"

#include "platform/Cp932.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace platform::qt {

namespace {

// QPointer turns null when the window is destroyed, so a dead window is not used as a parent or
// given a title.
QPointer<QWidget> g_mainWindow;

QString ToQString(std::string_view cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }

class QtMessageBoxHandler : public MessageBoxHandler {
public:
    // Builds the box from the flag groups, waits in exec and maps the clicked Qt button back to
    // its id. Widgets need a QApplication; without one the text goes to stderr and the default
    // button is returned at once.
    int Show(void *owner, std::string_view text, std::string_view caption, unsigned flags) override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            std::fprintf(stderr, "[%s] %s\n", Cp932ToUtf8(caption).c_str(), Cp932ToUtf8(text).c_str());
            return DefaultButton(flags);
        }
        QWidget *parent = static_cast<QWidget *>(owner);
        if (!parent) parent = QApplication::activeWindow();
        if (!parent) parent = g_mainWindow;
        QMessageBox box(parent);
        box.setWindowTitle(ToQString(caption.empty() ? std::string_view(kProgramTitle) : caption));
        box.setText(ToQString(text));
        switch (flags & MB_ICONMASK) {
        case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        struct Button {
            QMessageBox::StandardButton qt;
            int id;
        };
        std::vector<Button> buttons;
        switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
        case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
        default: buttons = {{QMessageBox::Ok, IDOK}}; break;
        }
        QMessageBox::StandardButtons set;
        for (const Button &b : buttons) set |= b.qt;
        box.setStandardButtons(set);
        // A position the box does not have falls back to the first button: MB_DEFBUTTON3 with
        // MB_YESNO gives 2, but there are two buttons, so Yes becomes the default.
        std::size_t def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
        if (def >= buttons.size()) def = 0;
        box.setDefaultButton(buttons[def].qt);
        // Escape chooses Cancel where there is one, or else the sole button.
        for (const Button &b : buttons)
            if (b.qt == QMessageBox::Cancel) box.setEscapeButton(b.qt);
        if (buttons.size() == 1) box.setEscapeButton(buttons[0].qt);
        box.exec();
        QAbstractButton *clicked = box.clickedButton();
        for (const Button &b : buttons)
            if (clicked == box.button(b.qt)) return b.id;
        // Reached when the clicked button matches none of those listed.
        return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    void Beep(unsigned) override {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) QApplication::beep();
    }
};

// Notices key and mouse presses; swallows them while a loop watches for an interrupt.
class InterruptFilter : public QObject {
public:
    // Returning true keeps the event from its target. Presses are noted outside a watch too, but
    // then pass on.
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // While watched, a key is no shortcut: accepting the override sends it as a press.
            if (m_watching > 0) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            // A modifier key pressed alone is neither noted nor swallowed.
            if (IsModifierOnly(key->key())) break;
            m_last = KeyCode(key->key());
            if (m_watching > 0) return true;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_last = kInterruptMouse;
            if (m_watching > 0) return true;
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }
    // Hands out the last press once; a newer press overwrites one not yet polled.
    int Poll() {
        int last = m_last;
        m_last = kNoInterrupt;
        return last;
    }
    // Watches may nest: the outermost Begin discards presses from before it, an inner one keeps
    // what was noted, and swallowing stops with the last End.
    void Begin() {
        if (m_watching++ == 0) m_last = kNoInterrupt;
    }
    void End() {
        if (m_watching > 0) --m_watching;
    }

private:
    static bool IsModifierOnly(int key) {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
               key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
    }
    // Qt's codes for letters, digits and space equal their ASCII codes, with letters as capitals,
    // so the Y key gives 0x59 with or without Shift.
    static int KeyCode(int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return kInterruptEnter;
        if (key == Qt::Key_Escape) return kInterruptEscape;
        if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space)
            return key;
        return kInterruptOtherKey;
    }
    int m_last = kNoInterrupt;
    int m_watching = 0;
};

QtMessageBoxHandler g_messageBoxes;
InterruptFilter *g_filter = nullptr;
int g_waitCursorDepth = 0;

}  // namespace

void SetMainWindow(QWidget *window) { g_mainWindow = window; }
QWidget *MainWindow() { return g_mainWindow; }

void InstallQtPlatform() {
    SetMessageBoxHandler(&g_messageBoxes);
    if (!g_filter && QCoreApplication::instance()) {
        g_filter = new InterruptFilter;
        g_filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(g_filter);
        // The application deletes the filter as its child; clearing the pointer keeps the hooks
        // from using it afterwards and lets a later install create a new one.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { g_filter = nullptr; });
    }
    EventHooks hooks;
    hooks.pumpEvents = [] {
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    hooks.pollInterrupt = [] { return g_filter ? g_filter->Poll() : kNoInterrupt; };
    hooks.beginInterruptWatch = [] {
        if (g_filter) g_filter->Begin();
    };
    hooks.endInterruptWatch = [] {
        if (g_filter) g_filter->End();
    };
    hooks.setMainWindowTitle = [](std::string_view cp932) {
        if (g_mainWindow) g_mainWindow->setWindowTitle(ToQString(cp932));
    };
    // Calls may nest while a single override cursor is set: on, on, off, off counts 1, 2, 1, 0 and
    // restores at the last. An off without an on is ignored.
    hooks.setWaitCursor = [](bool on) {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
        if (on) {
            if (g_waitCursorDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
        } else if (g_waitCursorDepth > 0 && --g_waitCursorDepth == 0) {
            QApplication::restoreOverrideCursor();
        }
    };
    SetEventHooks(hooks);
}

}  // namespace platform::qt
