/*
 * Routes message boxes and beeps to one handler that can be exchanged at run time, with a console
 * handler as the fallback when none is set. The handler pointer is shared by the whole process and
 * not owned, so a handler must stay alive while it is installed.
 */
#include "platform/MessageBox.h"

#include "platform/Cp932.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// Without a GUI: the text goes to stderr and the default button answers.
class ConsoleHandler : public MessageBoxHandler {
public:
    int Show(void *, std::string_view text, std::string_view caption, unsigned flags) override {
        std::fprintf(stderr, "[%s] %s\n", Cp932ToUtf8(caption).c_str(), Cp932ToUtf8(text).c_str());
        return DefaultButton(flags);
    }
    void Beep(unsigned) override {}
};

ConsoleHandler g_console;
std::atomic<MessageBoxHandler *> g_handler{nullptr};

MessageBoxHandler &Current() {
    MessageBoxHandler *h = g_handler.load();
    return h ? *h : g_console;
}

}  // namespace

int DefaultButton(unsigned flags) {
    // One row per button set, in the order of the MB_ values; sets with fewer than three buttons
    // repeat their last one, so each index is valid.
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    unsigned type = flags & MB_TYPEMASK;
    if (type > MB_RETRYCANCEL) type = MB_OK;
    // MB_YESNO | MB_DEFBUTTON2 picks row 4, index 1, which is IDNO.
    int index = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    return buttons[type][index];
}

int MessageBox(std::string_view text, unsigned flags, std::string_view caption, void *owner) {
    return Current().Show(owner, text, caption.empty() ? std::string_view(kProgramTitle) : caption, flags);
}

void MessageBeep(unsigned type) { Current().Beep(type); }

int Warn(std::string_view text, unsigned buttons, std::string_view caption) {
    MessageBeep(MB_ICONEXCLAMATION);
    return MessageBox(text, (buttons & ~MB_ICONMASK) | MB_ICONEXCLAMATION, caption);
}

MessageBoxHandler *SetMessageBoxHandler(MessageBoxHandler *handler) { return g_handler.exchange(handler); }

// m_previous is the last member, so the lists already exist when the handler becomes visible.
ScriptedAnswerer::ScriptedAnswerer() : m_previous(SetMessageBoxHandler(this)) {}

// Nested answerers must end in reverse order, or an already destroyed handler would be installed
// again.
ScriptedAnswerer::~ScriptedAnswerer() { SetMessageBoxHandler(m_previous); }

int ScriptedAnswerer::Show(void *, std::string_view text, std::string_view caption, unsigned flags) {
    m_shown.push_back({std::string(text), std::string(caption), flags});
    if (m_answers.empty()) return DefaultButton(flags);
    int id = m_answers.front();
    m_answers.pop_front();
    return id;
}

std::vector<std::string> ScriptedAnswerer::Texts() const {
    std::vector<std::string> texts;
    for (const Shown &s : m_shown) texts.push_back(s.text);
    return texts;
}

}  // namespace platform
