// Find dialog of the viewer window (164), modeless: searches post commands to the viewer
// and the dialog stays open; Cancel destroys it.
#pragma once
#include <functional>

#include "dialogs/CFindDialogBase.h"

class CDlgFindOut : public CFindDialogBase {
    Q_OBJECT
public:
    enum : unsigned { ID_FIND_UP_COMMAND = 32793, ID_FIND_DOWN_COMMAND = 32794 };
    // Created hidden; the viewer window is its parent.
    explicit CDlgFindOut(QWidget *viewer);

    // Fills the controls from the history, the proposed direction and the viewer's
    // ignore-case flag, which the searches then update.
    void Attach(std::vector<std::string> *history, bool proposeUp, bool *ignoreCase);
    // Shows the dialog at the viewer's right edge without activating it.
    void ShowBesideViewer();

    // How a search command reaches the viewer (default: posted through the command router).
    std::function<void(unsigned)> m_postCommand;

protected:
    void OnOK() override { Search(false); }
    void OnCancel() override;

private:
    void Search(bool up);

    std::vector<std::string> *m_history = nullptr;
    bool *m_ignoreCase = nullptr;
};
