#include "dialogs/CDlgFindOut.h"

#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "platform/qt/Commands.h"

CDlgFindOut::CDlgFindOut(QWidget *viewer) : CFindDialogBase(viewer) {
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_postCommand = [](unsigned id) { platform::qt::CommandRouter::Main().Post(id); };
    connect(UpButton(), &QPushButton::clicked, this, [this]() { Search(true); });
}

void CDlgFindOut::Attach(std::vector<std::string> *history, bool proposeUp, bool *ignoreCase) {
    m_history = history;
    m_ignoreCase = ignoreCase;
    FillHistory(history);
    m_caseSensitive = ignoreCase && !*ignoreCase ? 1 : 0;
    UpdateData(false);
    SetDefaultUp(proposeUp);
}

void CDlgFindOut::ShowBesideViewer() {
    adjustSize();
    QWidget *viewer = parentWidget() ? parentWidget()->window() : nullptr;
    const bool placed = testAttribute(Qt::WA_Moved);
    if (viewer && !placed) move(viewer->geometry().topLeft());  // a dialog never shown starts at the viewer's top
    show();                                                     // the window's frame is known once it is shown
    if (viewer) {
        const QRect frame = viewer->frameGeometry();
        const int sizingFrame = std::max(0, frame.right() - viewer->geometry().right());
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const int left = std::max(0, frame.right() + 1 - frameGeometry().width() - sizingFrame - scrollBar);
        move(left, pos().y());  // the top and the size stay
    }
}

void CDlgFindOut::Search(bool up) {
    if (!UpdateData(true)) return;
    if (m_text.empty()) return;
    if (m_history) {
        m_history->erase(std::remove(m_history->begin(), m_history->end(), m_text), m_history->end());
        m_history->insert(m_history->begin(), m_text);
        const std::string text = m_text;
        FillHistory(m_history);
        m_text = text;
        UpdateData(false);
    }
    if (m_ignoreCase) *m_ignoreCase = m_caseSensitive == 0;
    (up ? UpButton() : DownButton())->setFocus(Qt::OtherFocusReason);
    if (m_postCommand) m_postCommand(up ? ID_FIND_UP_COMMAND : ID_FIND_DOWN_COMMAND);
}

void CDlgFindOut::OnCancel() {
    hide();
    deleteLater();
}
