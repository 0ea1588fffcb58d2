/*
 * Supplies the dialogs behind the ViewerDialogs interface and keeps the pointer that can replace
 * them. Callers go through GetViewerDialogs, which falls back to the program's own set while no
 * replacement is installed. The find dialog stays open and reports through a callback, whereas the
 * other two finish before their method returns.
 */
#include "viewer/ViewerDialogs.h"

#include <algorithm>
#include <memory>

#include "dialogs/CDlgFindOut.h"
#include "dialogs/CDlgGotoLine.h"
#include "dialogs/CDlgQuote.h"

namespace {

// The program's own dialogs: the modeless find dialog, go to line, quote prefix.
class ProgramDialogs : public ViewerDialogs {
public:
    QWidget *OpenFind(QWidget *viewer, std::vector<std::string> &history, bool proposeUp, bool ignoreCase,
                      SearchRequest search) override {
        auto *dialog = new CDlgFindOut(viewer);
        // The dialog keeps the case flag up to date; the flag lives as long as the dialog.
        auto flag = std::make_shared<bool>(ignoreCase);
        // The dialog receives plain addresses and outlives this call, so the caller's history must
        // exist for as long as the dialog does.
        dialog->Attach(&history, proposeUp, flag.get());
        // The flag is read when a command arrives, so a case setting changed after opening counts.
        // Any id other than the upward one searches down.
        dialog->m_postCommand = [flag, search = std::move(search)](unsigned id) {
            if (search) search(id == CDlgFindOut::ID_FIND_UP_COMMAND, *flag);
        };
        dialog->ShowBesideViewer();
        return dialog;
    }

    bool GotoLine(QWidget *owner, int &line) override {
        CDlgGotoLine dialog(owner);
        dialog.m_line = line;
        // On cancel the caller's line number is left untouched.
        if (dialog.DoModal() != QDialog::Accepted) return false;
        line = dialog.m_line;
        return true;
    }

    bool QuotePrefix(QWidget *owner, std::string &prefix) override {
        CDlgQuote dialog(owner);
        dialog.m_prefix = prefix;
        if (dialog.DoModal() != QDialog::Accepted) return false;
        prefix = dialog.m_prefix;
        return true;
    }
};

ViewerDialogs *g_dialogs = nullptr;

}  // namespace

ViewerDialogs &GetViewerDialogs() {
    static ProgramDialogs programDialogs;
    return g_dialogs ? *g_dialogs : programDialogs;
}

ViewerDialogs *SetViewerDialogs(ViewerDialogs *dialogs) {
    // Null here means that the program's dialogs were in use; passing the result back later
    // restores the earlier state. Nothing is deleted, so the caller keeps ownership.
    ViewerDialogs *previous = g_dialogs;
    g_dialogs = dialogs;
    return previous;
}

void PushSearchHistory(std::vector<std::string> &history, const std::string &text) {
    // Pushing "b" onto a, b, c gives b, a, c. The comparison is exact, so texts differing in case
    // stay separate entries.
    history.erase(std::remove(history.begin(), history.end(), text), history.end());
    history.insert(history.begin(), text);
}
