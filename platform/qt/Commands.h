// The command router: every command (menu, accelerator, key-guide click, posted command)
// is executed through it. Ids are the program's command numbers. A command is tested
// against its enable rule first; disabled or unknown commands are dropped.
#pragma once
#include <QObject>

#include <functional>
#include <map>

class QAction;
class QMenu;

namespace platform::qt {

class CommandRouter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using Rule = std::function<bool()>;

    explicit CommandRouter(QObject *parent = nullptr);
    // The program's router.
    static CommandRouter &Main();

    // Registers or replaces a command; without an enable rule it is always enabled.
    // With an owner the registration is dropped when the owner is destroyed.
    void Register(unsigned id, Handler handler, Rule enableRule = {}, QObject *owner = nullptr);
    // Check mark of a menu item (none: unchecked).
    void SetCheckRule(unsigned id, Rule checkRule);
    void Unregister(unsigned id);

    bool IsRegistered(unsigned id) const;
    bool IsEnabled(unsigned id) const;  // registered and its rule allows it
    bool IsChecked(unsigned id) const;

    // Runs the command when it is enabled; false when it was dropped.
    bool Execute(unsigned id);
    // Queues the command through the event loop; its rule is tested when it runs.
    void Post(unsigned id);

    // A menu action that executes the command when triggered (the id is kept in its data).
    void Bind(QAction *action, unsigned id);
    // Sets enabled and checked state of the bound actions of a menu (call on aboutToShow).
    void UpdateMenu(QMenu *menu) const;

signals:
    void commandExecuted(unsigned id);

private:
    struct Command {
        Handler handler;
        Rule enableRule;
        Rule checkRule;
        QObject *owner = nullptr;
        QMetaObject::Connection ownerGone;
    };
    std::map<unsigned, Command> m_commands;
};

}  // namespace platform::qt
