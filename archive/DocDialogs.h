// Dialogs the archive operations open, behind an interface: the program installs
// Qt dialogs (dialogs/), tests install scripted answers.
#pragma once
#include <string>

// Add dialog (157): members exchanged with the caller.
struct AddArchiveChoice {
    int method = -1;       // 0 v2.6x, 1 v2.13, 2 v1.13, 3 stored
    int savePath = 0;      // store folder names
    int timeStamp = 0;     // archive time to newest member
    int deleteSource = 0;  // move instead of add
    int filterMode = -1;   // name group stays inactive
    std::string filter;
};

// Recompress dialog (144).
struct RecompressChoice {
    int method = 1;
    int applySort = 1;
    int timeStamp = 0;
    int noPath = 0;
};

// The platform's save-file dialog (texts CP932, paths DOS).
struct SaveFileRequest {
    std::string title;
    std::string filter;      // "desc | pattern ||"
    std::string defaultExt;  // without dot
    std::string initialFolder;
    std::string proposedName;
};

class CDocDialogs {
public:
    virtual ~CDocDialogs() = default;
    // Each returns true on OK (the choice then holds the dialog's values).
    virtual bool RunAddArchive(void *owner, AddArchiveChoice &choice) = 0;
    virtual bool RunRecompress(void *owner, RecompressChoice &choice) = 0;
    virtual bool RunSaveFile(void *owner, const SaveFileRequest &request, std::string &dosPath) = 0;
};

// Process-wide dialogs used by documents that have none of their own (nullptr: every dialog cancels).
CDocDialogs *DocDialogs();
CDocDialogs *SetDocDialogs(CDocDialogs *dialogs);  // returns the previous one
