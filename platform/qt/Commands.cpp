/*
 * Keeps a map from command numbers to handlers and rules, and runs commands through it. Menu
 * actions and posted commands end in Execute, which asks IsEnabled first; UpdateMenu applies the
 * same rules to show the state in a menu.
 */
#include "platform/qt/Commands.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace platform::qt {

CommandRouter::CommandRouter(QObject *parent) : QObject(parent) {}

CommandRouter &CommandRouter::Main() {
    static CommandRouter router;
    return router;
}

// Replacing drops the old entry whole, its check rule included, so SetCheckRule has to come after
// Register; for an unknown id it does nothing.
void CommandRouter::Register(unsigned id, Handler handler, Rule enableRule, QObject *owner) {
    Unregister(id);
    Command &c = m_commands[id];
    c.handler = std::move(handler);
    c.enableRule = std::move(enableRule);
    c.owner = owner;
    if (owner)
        c.ownerGone = connect(owner, &QObject::destroyed, this, [this, id, owner] {
            auto it = m_commands.find(id);
            if (it != m_commands.end() && it->second.owner == owner) m_commands.erase(it);
        });
}

void CommandRouter::SetCheckRule(unsigned id, Rule checkRule) {
    auto it = m_commands.find(id);
    if (it != m_commands.end()) it->second.checkRule = std::move(checkRule);
}

void CommandRouter::Unregister(unsigned id) {
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return;
    // Cuts the link to the old owner, whose destruction must not affect a later registration of
    // the same id.
    disconnect(it->second.ownerGone);
    m_commands.erase(it);
}

bool CommandRouter::IsRegistered(unsigned id) const { return m_commands.count(id) != 0; }

bool CommandRouter::IsEnabled(unsigned id) const {
    auto it = m_commands.find(id);
    // An entry with an empty handler counts as disabled, as calling an empty std::function would
    // throw.
    if (it == m_commands.end() || !it->second.handler) return false;
    return !it->second.enableRule || it->second.enableRule();
}

bool CommandRouter::IsChecked(unsigned id) const {
    auto it = m_commands.find(id);
    return it != m_commands.end() && it->second.checkRule && it->second.checkRule();
}

bool CommandRouter::Execute(unsigned id) {
    if (!IsEnabled(id)) return false;
    Handler handler = m_commands[id].handler;  // the handler may unregister itself
    handler();
    emit commandExecuted(id);
    return true;
}

void CommandRouter::Post(unsigned id) {
    QPointer<CommandRouter> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (self) self->Execute(id);
    });
}

void CommandRouter::Bind(QAction *action, unsigned id) {
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
}

void CommandRouter::UpdateMenu(QMenu *menu) const {
    for (QAction *action : menu->actions()) {
        bool ok = false;
        unsigned id = action->data().toUInt(&ok);
        // Separators and other actions without a command number in their data are left alone.
        if (!ok || id == 0) continue;
        action->setEnabled(IsEnabled(id));
        if (action->isCheckable()) action->setChecked(IsChecked(id));
    }
}

}  // namespace platform::qt
