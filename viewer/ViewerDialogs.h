// The dialogs the viewer window opens, behind one replaceable interface: the modeless find
// dialog, go to line and the quote prefix. The program's dialogs serve unless replaced.
#pragma once
#include <functional>
#include <string>
#include <vector>

class QWidget;

class ViewerDialogs {
public:
    virtual ~ViewerDialogs() = default;
    // Search request of the find dialog: direction and whether case is ignored. The dialog has
    // already put the text at the head of the history.
    using SearchRequest = std::function<void(bool up, bool ignoreCase)>;
    // Opens the modeless find dialog over viewer (its right edge at the viewer's) with the search
    // history (most recent first, updated by the dialog), the proposed direction and the case
    // setting. The dialog is a child of viewer and destroys itself when cancelled.
    virtual QWidget *OpenFind(QWidget *viewer, std::vector<std::string> &history, bool proposeUp, bool ignoreCase,
                              SearchRequest search) = 0;
    // Modal go-to-line dialog with the current line number; true on OK with the number entered.
    virtual bool GotoLine(QWidget *owner, int &line) = 0;
    // Modal quote-prefix dialog (CP932 text); true on OK.
    virtual bool QuotePrefix(QWidget *owner, std::string &prefix) = 0;
};

// The dialogs in use; the program's dialogs unless replaced.
ViewerDialogs &GetViewerDialogs();
// Replaces the dialogs (nullptr: the program's again); returns the previous ones.
ViewerDialogs *SetViewerDialogs(ViewerDialogs *dialogs);
// Puts text at the head of a search history, removing an equal older entry.
void PushSearchHistory(std::vector<std::string> &history, const std::string &text);
