// The member buffer of the in-place text view: the member's bytes split into display lines for
// the main view's wrap width, handed out one composed row (text line or hex-dump row) at a time.
#pragma once
#include <functional>
#include <string>

#include "archive/MemberBuffer.h"
#include "archive/TextLines.h"

class MemberTextBuffer : public MemberBuffer {
public:
    MemberTextBuffer();
    ~MemberTextBuffer() override;

    // Splits the bytes for the settings' RightMargin and TabColumn; false when cancelled.
    bool BuildLines() override;
    void FreeText() override;
    void SetVisibleRows(int rows);
    // Text mode: the display lines published so far; hex mode: the 16-byte rows.
    int GetLineCount() const;
    // Display line (or hex row) i; the row stays readable until the next call. Null when out of range.
    const textlines::TextRow *GetLine(int i);
    // Switches between text lines and hex rows; returns the new text mode.
    bool ToggleMode();
    bool IsTextMode() const { return m_textMode; }
    // 1-based source line of display line i (wrapped continuations do not count).
    int SourceLine(int i) const;
    void CancelLoad() { m_cancel = true; }
    // The member's base name, cut after 11 or 12 bytes and followed by ".." when longer than 13.
    const std::string &GetShortTitle();

    int WrapWidth() const { return m_wrapWidth; }
    int TabWidth() const { return m_tabWidth; }
    const textlines::LineIndex &Lines() const { return m_lines; }

    // Called every 20 lines while splitting (the view redraws its status field).
    std::function<void()> m_progressHook;

protected:
    void BeginLoad() override;

private:
    bool OnSplitProgress(int lineCount);

    textlines::LineIndex m_lines;
    int m_lineCount = 0;
    int m_wrapWidth = 80;
    int m_tabWidth = 4;
    int m_rowsMark = 20;
    bool m_textMode = true;
    textlines::TextRow m_row;
    std::string m_shortTitle;
};

// The short title of a member name: the part after the last '/' (else after the last '\'),
// cut at a character boundary after at least 11 bytes and followed by ".." when longer than 13.
std::string ShortTitle(const std::string &memberName);
