// What to do with an existing file at the destination, and the questions behind it.
// With a Qt application the questions are Qt dialogs owned by the caller's window; without one they
// go to the message-box handler (whose default answer declines), so nothing is overwritten and no
// name is changed unless someone says so.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ArchiverApi.h"

namespace archivers {

enum class OverwriteMode { Ask, Always, Never };
enum class OverwriteAnswer { Yes, YesToAll, No, NoToAll, Rename, Cancel };

struct OverwriteRules {
    OverwriteMode mode = OverwriteMode::Ask;
    bool onlyNewer = false;     // skip when the existing file is as new or newer
    bool keepReadOnly = false;  // never replace a read-only file
    bool offerNewName = true;   // the question may offer another name
};

class OverwritePolicy {
public:
    enum class Action { Write, Skip, Cancel };
    OverwritePolicy(TansuWindow owner, const OverwriteRules &rules) : m_owner(owner), m_rules(rules) {}

    // target: DOS path; may be replaced by a new name the user gives.  memberTime: seconds since 1970.
    // note receives a line for the output text when the file is skipped.
    Action Decide(std::string &target, int64_t memberTime, std::string &note);

private:
    TansuWindow m_owner;
    OverwriteRules m_rules;
};

// Questions (replaceable for tests).  The overwrite question's text is CP932.
OverwriteAnswer AskOverwrite(TansuWindow owner, std::string_view text, bool offerNewName);
std::optional<std::string> AskNewName(TansuWindow owner, std::string_view currentName);
using NewNameHook = std::function<std::optional<std::string>(std::string_view currentName)>;
void SetNewNameHook(NewNameHook hook);  // used where no Qt application runs; empty = keep names

// A yes/no question (CP932) where a Qt application runs; elsewhere noGuiAnswer without asking.
bool Confirm(TansuWindow owner, std::string_view question, bool noGuiAnswer);

// Qt side (OverwriteQt.cpp): false when no QApplication exists.
bool QtDialogsAvailable();
OverwriteAnswer QtAskOverwrite(TansuWindow owner, std::string_view text, bool offerNewName);
std::optional<std::string> QtAskNewName(TansuWindow owner, std::string_view currentName);
bool QtConfirm(TansuWindow owner, std::string_view question);

}  // namespace archivers
