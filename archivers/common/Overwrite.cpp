/*
 * Decides what happens when a member's target already exists. Decide applies the fixed rules first
 * and asks the user only when they leave the choice open; a new name sends it round again with the
 * changed target. Questions go to the Qt dialogs when available, otherwise to a message box and
 * the hook, which is shared by the whole process.
 */
#include "Overwrite.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

namespace archivers {

namespace {
NewNameHook &Hook() {
    static NewNameHook hook;
    return hook;
}
}  // namespace

void SetNewNameHook(NewNameHook hook) { Hook() = std::move(hook); }

OverwriteAnswer AskOverwrite(TansuWindow owner, std::string_view text, bool offerNewName) {
    if (QtDialogsAvailable()) return QtAskOverwrite(owner, text, offerNewName);
    int r = platform::MessageBox(text, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2,
                                 platform::kProgramTitle, owner);
    if (r == platform::IDYES) return OverwriteAnswer::Yes;
    if (r == platform::IDCANCEL) return OverwriteAnswer::Cancel;
    // The message box has no rename button, so No leads to the hook when one is set; if that gives
    // no name, Decide skips the member.
    if (offerNewName && Hook()) return OverwriteAnswer::Rename;
    return OverwriteAnswer::No;
}

bool Confirm(TansuWindow owner, std::string_view question, bool noGuiAnswer) {
    return QtDialogsAvailable() ? QtConfirm(owner, question) : noGuiAnswer;
}

std::optional<std::string> AskNewName(TansuWindow owner, std::string_view currentName) {
    if (QtDialogsAvailable()) return QtAskNewName(owner, currentName);
    if (Hook()) return Hook()(currentName);
    return std::nullopt;
}

OverwritePolicy::Action OverwritePolicy::Decide(std::string &target, int64_t memberTime, std::string &note) {
    for (int round = 0; round < 16; ++round) {
        // A link standing at the target is itself what gets replaced: what it points at has no say.
        const bool link = platform::IsSymbolicLink(target);
        // Zero attributes carry a link past the folder and read-only tests, yet it still counts as
        // existing, so the mode or the user decides.
        uint32_t attrs = link ? 0 : platform::GetFileAttributes(target);
        if (attrs == platform::INVALID_FILE_ATTRIBUTES) return Action::Write;
        if (attrs & platform::FILE_ATTRIBUTE_DIRECTORY) {
            note = target + platform::Sjis(" : 同じ名前のフォルダがあるため飛ばしました。") + "\r\n";
            return Action::Skip;
        }
        if (m_rules.onlyNewer && !link) {
            // With an existing time of 99, a member of 100 is skipped and one of 101 goes on. If
            // the time can't be read, the later rules decide.
            platform::FileTimes t;
            // DOS times have two-second steps.
            if (platform::GetFileTimes(target, t) && t.lastWrite + 1 >= memberTime) return Action::Skip;
        }
        if (m_rules.keepReadOnly && (attrs & platform::FILE_ATTRIBUTE_READONLY)) {
            note = target + platform::Sjis(" : 読み出し専用のため上書きしませんでした。") + "\r\n";
            return Action::Skip;
        }
        // Tested after the rules above, so even Always keeps newer and read-only files.
        if (m_rules.mode == OverwriteMode::Always) return Action::Write;
        if (m_rules.mode == OverwriteMode::Never) {
            note = target + platform::Sjis(" : 既に存在するため飛ばしました。") + "\r\n";
            return Action::Skip;
        }
        std::string question = target + platform::Sjis(" は既に存在します。\n上書きしますか？");
        switch (AskOverwrite(m_owner, question, m_rules.offerNewName)) {
        case OverwriteAnswer::Yes: return Action::Write;
        // The changed mode stays in m_rules, so later calls on this policy no longer ask.
        case OverwriteAnswer::YesToAll: m_rules.mode = OverwriteMode::Always; return Action::Write;
        case OverwriteAnswer::NoToAll: m_rules.mode = OverwriteMode::Never; [[fallthrough]];
        case OverwriteAnswer::No:
            note = target + platform::Sjis(" : 既に存在するため飛ばしました。") + "\r\n";
            return Action::Skip;
        case OverwriteAnswer::Cancel: return Action::Cancel;
        case OverwriteAnswer::Rename: {
            std::optional<std::string> name = AskNewName(m_owner, platform::FileNamePart(target));
            if (!name || name->empty()) {
                note = target + platform::Sjis(" : 既に存在するため飛ばしました。") + "\r\n";
                return Action::Skip;
            }
            // The new name stays in the same folder: separators and ".." are not accepted.
            std::string base = *name;
            std::size_t sep = platform::LastSeparator(base);
            if (sep != std::string::npos) base = base.substr(sep + 1);
            if (base.empty() || base == "." || base == "..") return Action::Skip;
            // The new name may be taken as well, so every check runs again on it; after 16 rounds
            // the member is skipped.
            target = platform::FolderPart(target) + base;
            continue;
        }
        }
    }
    return Action::Skip;
}

}  // namespace archivers
