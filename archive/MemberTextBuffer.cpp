#include "archive/MemberTextBuffer.h"

#include <algorithm>

#include "platform/Cp932.h"
#include "platform/Events.h"
#include "settings/AppSettings.h"

MemberTextBuffer::MemberTextBuffer() = default;

MemberTextBuffer::~MemberTextBuffer() = default;

void MemberTextBuffer::BeginLoad() {
    m_textMode = true;
    m_shortTitle.clear();
}

void MemberTextBuffer::FreeText() {
    MemberBuffer::FreeText();
    m_lines.Clear();
    m_lines.ShrinkToFit();
    m_lineCount = 0;
    m_row = textlines::TextRow();
}

void MemberTextBuffer::SetVisibleRows(int rows) { m_rowsMark = rows <= 0 ? 20 : (rows + 19) / 20 * 20; }

bool MemberTextBuffer::OnSplitProgress(int lineCount) {
    m_lineCount = lineCount;
    if (lineCount % 100 == 0 || lineCount == m_rowsMark) platform::PumpEvents();
    if (m_progressHook) m_progressHook();
    return !m_cancel;
}

bool MemberTextBuffer::BuildLines() {
    const AppSettings &s = AppSettings::Global();
    m_wrapWidth = std::clamp(int(s.RightMargin), 1, textlines::kMaxWrapWidth);
    m_tabWidth = std::clamp(int(s.TabColumn), 1, textlines::kMaxTabWidth);
    m_lineCount = 0;
    m_row = textlines::TextRow();
    if (!m_data) {
        m_lines.Clear();
        return true;
    }
    const textlines::SplitResult result =
        textlines::SplitLines(m_data.data(), m_dataSize, m_wrapWidth, m_tabWidth, m_lines, 20,
                              [this](int count) { return OnSplitProgress(count); });
    if (result == textlines::SplitResult::kStopped) return false;
    m_lines.ShrinkToFit();
    m_lineCount = m_lines.Count();
    return true;
}

int MemberTextBuffer::GetLineCount() const { return m_textMode ? m_lineCount : textlines::HexRowCount(m_dataSize); }

const textlines::TextRow *MemberTextBuffer::GetLine(int i) {
    if (!m_data || i < 0) return nullptr;
    if (m_textMode) {
        if (i >= m_lines.Count()) return nullptr;
        textlines::ComposeTextLine(m_data.data(), m_lines, i, m_wrapWidth, m_tabWidth, textlines::RowStyle::kMainView,
                                   m_row);
    } else {
        if (i >= textlines::HexRowCount(m_dataSize)) return nullptr;
        textlines::ComposeHexLine(m_data.data(), m_dataSize, i, m_wrapWidth + 3, m_row);
    }
    return &m_row;
}

bool MemberTextBuffer::ToggleMode() {
    m_textMode = !m_textMode;
    m_row = textlines::TextRow();
    return m_textMode;
}

int MemberTextBuffer::SourceLine(int i) const { return m_data ? textlines::SourceLine(m_data.data(), m_lines, i) : 1; }

const std::string &MemberTextBuffer::GetShortTitle() {
    if (m_shortTitle.empty()) m_shortTitle = ShortTitle(m_memberName);
    return m_shortTitle;
}

std::string ShortTitle(const std::string &name) {
    auto lastSeparator = [&](char sep) {
        for (std::size_t i = name.size(); i-- > 0;)
            if (name[i] == sep && !platform::IsTrailPosition(name, i)) return i;
        return std::string::npos;
    };
    std::size_t cut = lastSeparator('/');
    if (cut == std::string::npos) cut = lastSeparator('\\');
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    if (base.size() <= 13) return base;
    std::size_t n = 0;
    while (n < 11) n += platform::CharLengthAt(base, n);
    return base.substr(0, n) + "..";
}
