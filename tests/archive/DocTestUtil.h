// Helpers for document tests: scripted dialogs, peer tools, native/DOS paths.
#pragma once
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/DocDialogs.h"
#include "archive/TansuDoc.h"
#include "platform/DosPath.h"

// Answers the document's dialogs from a script and records what was asked.
class ScriptedDocDialogs : public CDocDialogs {
public:
    // Installs itself for its lifetime and remembers the dialogs that were active before. Nested
    // instances must be destroyed in reverse order, as scoped objects are, or the wrong one is put
    // back.
    ScriptedDocDialogs() { m_previous = SetDocDialogs(this); }
    ~ScriptedDocDialogs() override { SetDocDialogs(m_previous); }

    bool m_addOk = true;
    AddArchiveChoice m_add;  // values applied on OK (method -1 keeps the prefilled one)
    AddArchiveChoice m_addShown;
    int m_addRuns = 0;

    bool m_recompressOk = true;
    RecompressChoice m_recompress;
    RecompressChoice m_recompressShown;

    std::string m_saveAnswer;  // empty = cancel
    SaveFileRequest m_saveShown;

    bool RunAddArchive(void *, AddArchiveChoice &choice) override {
        ++m_addRuns;
        // Recorded before the answer is chosen, so a test can look at the prefilled values after a
        // cancelled run too.
        m_addShown = choice;
        if (!m_addOk) return false;
        // A method of 0 or more replaces the whole choice, not just its method.
        if (m_add.method >= 0) choice = m_add;
        return true;
    }
    bool RunRecompress(void *, RecompressChoice &choice) override {
        m_recompressShown = choice;
        if (!m_recompressOk) return false;
        // Unlike the add dialog there is no value that keeps the prefilled choice, so a test must
        // fill m_recompress completely.
        choice = m_recompress;
        return true;
    }
    bool RunSaveFile(void *, const SaveFileRequest &request, std::string &dosPath) override {
        // The request is recorded even when the empty answer cancels; dosPath is then left
        // untouched.
        m_saveShown = request;
        if (m_saveAnswer.empty()) return false;
        dosPath = m_saveAnswer;
        return true;
    }

private:
    CDocDialogs *m_previous;
};

// Keeps the hints in the order they arrive, so a test can check the sequence as well as the
// values.
class HintRecorder : public CDocObserver {
public:
    std::vector<int> hints;
    void OnUpdate(int hint) override { hints.push_back(hint); }
};

inline std::string TempRoot() {
    const char *t = std::getenv("TMPDIR");
    return t ? t : "/tmp";
}

// Runs a shell command in a native folder, quietly; returns its exit status.
inline int Sh(const std::string &folder, const std::string &command) {
    // The folder stands in single quotes and must not contain one itself. The result is that of
    // std::system(), so compare it with 0 for success; on Linux an exit code of 1 comes back as
    // 256.
    return std::system(("cd '" + folder + "' && " + command + " >/dev/null 2>&1").c_str());
}

// Output of a shell command.
inline std::string ShOut(const std::string &folder, const std::string &command) {
    std::string out;
    // Error output is mixed into the result, and an empty string is returned if the command cannot
    // be started.
    if (FILE *p = popen(("cd '" + folder + "' && " + command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline void WriteText(const std::string &nativePath, const std::string &text) {
    // The temporary stream is closed at the end of the statement, so the file is complete when a
    // following command reads it. Existing content is replaced.
    std::ofstream(nativePath, std::ios::binary) << text;
}

inline std::string ReadText(const std::string &nativePath) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(nativePath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Dos(const std::string &native) { return platform::ToDosPath(native).value_or(""); }
