// Message boxes and beeps behind one replaceable handler.
// Texts and captions are CP932; the caption defaults to the program title.
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_TYPEMASK = 0x0F,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

inline constexpr const char *kProgramTitle = "Tansu32";

class MessageBoxHandler {
public:
    virtual ~MessageBoxHandler() = default;
    // owner: a QWidget* or nullptr (the active window).
    virtual int Show(void *owner, std::string_view text, std::string_view caption, unsigned flags) = 0;
    virtual void Beep(unsigned type) = 0;
};

// Shows a message box through the current handler; returns the button id.
int MessageBox(std::string_view text, unsigned flags = MB_OK, std::string_view caption = kProgramTitle,
               void *owner = nullptr);
// Beep with MB_ICON* type (0 = default sound).
void MessageBeep(unsigned type = 0);
// Warning: exclamation beep + box with the exclamation icon (and the given buttons).
int Warn(std::string_view text, unsigned buttons = MB_OK, std::string_view caption = kProgramTitle);

// Installs a handler (nullptr restores the default); returns the previous one.
// The default handler without a Qt application writes to stderr and answers the default button.
MessageBoxHandler *SetMessageBoxHandler(MessageBoxHandler *handler);

// Test answerer: records every box and answers from a script (then the default button).
class ScriptedAnswerer : public MessageBoxHandler {
public:
    struct Shown {
        std::string text, caption;
        unsigned flags;
    };
    ScriptedAnswerer();            // installs itself
    ~ScriptedAnswerer() override;  // restores the previous handler
    void Answer(int id) { m_answers.push_back(id); }
    int Show(void *owner, std::string_view text, std::string_view caption, unsigned flags) override;
    void Beep(unsigned type) override { m_beeps.push_back(type); }
    std::vector<std::string> Texts() const;  // texts shown, in order
    std::vector<Shown> m_shown;
    std::vector<unsigned> m_beeps;

private:
    std::deque<int> m_answers;
    MessageBoxHandler *m_previous;
};

// The default (first) button id for a button set.
int DefaultButton(unsigned flags);

}  // namespace platform
