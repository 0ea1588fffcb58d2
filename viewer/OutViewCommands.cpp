// Commands of the viewer window: copy, quote prefix, find and search, go to line, editor request.
#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <new>

#include "platform/Cp932.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "platform/qt/Clipboard.h"
#include "settings/AppSettings.h"
#include "viewer/OutView.h"
#include "viewer/ViewerDialogs.h"

namespace {

// A byte below 0x20 that is not part of a CR LF pair.
bool HoldsControlByte(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20) continue;
        // A lone CR, a lone LF and a tab count as control bytes too: "A\r\nB" gives false, "A\nB"
        // gives true.
        if (b == 0x0D && i + 1 < bytes.size() && bytes[i + 1] == 0x0A) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- selection to bytes

uint32_t COutView::CellByte(int line, int column, bool end) const {
    // Needs a non-empty index: with no lines, last would be -1 and clamp would get an upper bound
    // below its lower one.
    const int last = m_index.Count() - 1;
    line = std::clamp(line, 0, last);
    textlines::TextRow row;
    textlines::CellMap map;
    // Composed with the same width and tab width as ComposeRow, so the map's cells are those on
    // screen. Its values count from the line start: with start 100 and a cell whose first is 4 and
    // end is 6, the result is 104 or 106.
    textlines::ComposeTextLine(m_data.data(), m_index, line, std::max(m_nColumns, 1), m_tabWidth,
                               textlines::RowStyle::kViewer, row, &map);
    column = std::clamp(column, 0, int(map.first.size()) - 1);
    const uint32_t start = m_index[line].start;
    return start + (end ? map.end[std::size_t(column)] : map.first[std::size_t(column)]);
}

std::string COutView::SelectedBytes(bool &hasControl) const {
    const ViewerSelection &s = m_selection;
    hasControl = false;
    if (m_index.Count() == 0) return {};
    const int last = m_index.Count() - 1;
    const uint32_t from = CellByte(s.startLine, std::max(s.startColumn, 0), false);
    uint32_t to;
    const int endLine = std::min(s.endLine, last);
    // A negative end column comes from a drag that ended left of the first cell. Nothing of the
    // end line is taken, but the bytes up to its start are.
    if (s.endColumn < 0)
        to = m_index[endLine].start;  // the end of the line before
    else
        to = CellByte(endLine, s.endColumn, true);
    if (to <= from) return {};
    std::string bytes(reinterpret_cast<const char *>(m_data.data()) + from, to - from);
    hasControl = HoldsControlByte(bytes);
    return bytes;
}

// The text a copy takes: the selection or the whole data, after the control-code question.
bool COutView::TakeCopyText(std::string &text) {
    bool ask = false;
    if (m_selection.active) {
        bool control = false;
        text = SelectedBytes(control);
        // The index flag speaks for the whole data, so a selection raises the question only if it
        // holds such a byte itself.
        ask = m_index.hasControlCodes && control;
    } else {
        text.assign(reinterpret_cast<const char *>(m_data.data()), m_size);
        ask = m_index.hasControlCodes;
    }
    if (ask) {
        platform::MessageBeep(platform::MB_ICONQUESTION);
        const int answer = platform::MessageBox(
            platform::Sjis("テキスト以外のコードが含まれています。\nコピーを強行しますか？"),
            platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2, platform::Sjis("警告"), this);
        // Any answer but Yes refuses. False means that nothing was taken, while true can still
        // come with an empty text.
        if (answer != platform::IDYES) {
            text.clear();
            return false;
        }
    }
    return true;
}

void COutView::Copy(bool withQuote) {
    if (!m_bTextMode || !m_data || !QGuiApplication::clipboard()) return;
    // Cleared before the question is asked, so a refused or failed copy leaves the clipboard
    // empty.
    QGuiApplication::clipboard()->clear();
    std::string text;
    if (TakeCopyText(text)) {
        try {
            if (!text.empty() && text.back() == 0x1A) text.pop_back();
            if (withQuote) {
                const std::string &prefix = AppSettings::Global().m_quotePrefix;
                std::string quoted = prefix;
                // An estimate of one prefix per 16 bytes plus the first: 160 bytes with a 2-byte
                // prefix reserve 182. Shorter lines just make the string grow.
                quoted.reserve(text.size() + text.size() / 16 * prefix.size() + prefix.size());
                for (std::size_t i = 0; i < text.size(); ++i) {
                    quoted += text[i];
                    // A line feed at the very end gets no prefix after it: with "> ", "a\r\nb\r\n"
                    // becomes "> a\r\n> b\r\n".
                    if (text[i] == '\n' && i + 1 < text.size()) quoted += prefix;
                }
                text = std::move(quoted);
            }
            platform::qt::SetClipboardText(text);
        } catch (const std::bad_alloc &) {
            platform::MessageBeep(platform::MB_ICONSTOP);
            platform::MessageBox(platform::Sjis("必要なメモリーが確保できません。"), platform::MB_ICONSTOP,
                                 platform::Sjis("エラーメッセージ"), this);
        }
    }
    EndSelection();
}

void COutView::QuoteSettings() {
    AppSettings &s = AppSettings::Global();
    std::string prefix = s.m_quotePrefix;
    // The dialog works on a copy, so a false result or an empty prefix leaves the setting as it
    // was.
    if (GetViewerDialogs().QuotePrefix(this, prefix) && !prefix.empty()) s.m_quotePrefix = prefix;
}

// ---------------------------------------------------------------- find and search

void COutView::Find(bool proposeUp) {
    std::vector<std::string> &history = AppSettings::Global().m_searchHistory;
    if (m_selection.active) {
        const ViewerSelection s = m_selection;
        std::string text;
        bool taken = true;
        if (m_bTextMode) {
            taken = TakeCopyText(text);
        } else {
            // Hex rows: the selected cells of the first selected row as shown.
            ComposeRow(s.startLine, m_row);
            // The range is half open: columns 10 to 13 give from 10 and to 14. A selection over
            // several rows runs to the end of its first row.
            const int from = std::max(s.startColumn, 0);
            const int to = s.endLine == s.startLine ? s.endColumn + 1 : int(m_row.cells.size());
            if (to > from && from < int(m_row.cells.size()))
                text = m_row.cells.substr(std::size_t(from), std::size_t(std::min(to, int(m_row.cells.size())) - from));
            while (!text.empty() && text.back() == ' ') text.pop_back();
        }
        if (taken) {
            // A search pattern is matched within one row, so a selection over several lines
            // contributes just the part before its first line break.
            const std::size_t cut = text.find_first_of(std::string("\r\n\x1A", 3));
            if (cut != std::string::npos) text.resize(cut);
            if (!text.empty()) PushSearchHistory(history, text);
        }
        EndSelection();
        if (s.startLine >= m_nTopLine && s.startLine < m_nTopLine + m_nRows) {
            // The old underline has to be erased before the row changes, because DrawUnderline
            // works out its position from m_nUnderlineRow.
            DrawUnderline(false);
            m_nUnderlineRow = s.startLine - m_nTopLine;
            DrawUnderline(true);
            DrawStatus();
        }
        // Recorded like a hit, so that the next Search goes on from the selected text if the
        // underline is still on its line.
        m_lastHitColumn = std::max(s.startColumn, 0);
        m_lastHitLine = s.startLine;
    }
    if (m_findDialog) m_findDialog->close();
    // The dialog's callback can outlive the view; the guarded pointer then reads as null and the
    // callback does nothing.
    QPointer<COutView> self(this);
    m_findDialog =
        GetViewerDialogs().OpenFind(this, history, proposeUp, m_ignoreCase, [self](bool up, bool ignoreCase) {
            if (!self) return;
            self->m_ignoreCase = ignoreCase;
            self->m_commands.Post(up ? kCmdViewerSearchUp : kCmdViewerSearchDown);
        });
    m_proposeUp = false;
}

void COutView::Search(bool up) {
    const std::vector<std::string> &history = AppSettings::Global().m_searchHistory;
    if (history.empty()) {
        m_proposeUp = up;
        Find(up);
        return;
    }
    if (!m_data || m_displayCount == 0) return;
    const std::string pattern = history.front();
    m_lastSearchUp = up;
    platform::WaitCursor wait;
    const int current = m_nTopLine + m_nUnderlineRow;
    // The last hit is a place to resume from only while the underline is on its line. After a move
    // the whole current line is searched again.
    if (current != m_lastHitLine) m_lastHitLine = m_lastHitColumn = -1;
    // With few lines the underline row can lie below the last one.
    const int start = std::min(current, m_displayCount - 1);
    const int step = up ? -1 : 1;
    // Lines without the pattern's literal part cannot show the pattern: they are not composed.
    const std::string literal = m_ignoreCase ? std::string() : textlines::LiteralPart(pattern, !m_bTextMode);
    for (int line = start; line >= 0 && line < m_displayCount; line += step) {
        if (!literal.empty() && !(m_bTextMode ? textlines::LineHolds(m_data.data(), m_index, line, literal)
                                              : textlines::HexRowHolds(m_data.data(), m_size, line, literal)))
            continue;
        int after = -1, before = 0x7FFFFFFF;
        if (line == m_lastHitLine) {
            if (up) {
                // Nothing lies left of column 0, so the search goes on with the line above. A hit
                // at column 5 instead limits this line to what comes before 5.
                if (m_lastHitColumn == 0) continue;
                before = m_lastHitColumn;
            } else {
                after = m_lastHitColumn;
            }
        }
        ComposeRow(line, m_row);
        const int pos = textlines::FindInRow(m_row.cells, pattern, m_ignoreCase, up, after, before);
        if (pos < 0) continue;
        m_lastHitColumn = pos;
        m_lastHitLine = line;
        // GoToLine places the target on the underline row, so a hidden underline is first put in
        // the middle: row 12 of 25.
        if (!m_bUnderline) {
            m_bUnderline = true;
            m_nUnderlineRow = (m_nRows - 1) / 2;
        }
        GoToLine(line + 1);
        // Set after GoToLine, which moves the underline row and, through DrawStatus, already
        // paints the text. OnDraw inverts this rectangle once and clears it, so setting it earlier
        // would lose the highlight in the repaint requested next.
        m_hitRect = QRect(pos * m_cellWidth, (m_nUnderlineRow + 1) * m_cellHeight, int(pattern.size()) * m_cellWidth,
                          m_cellHeight);
        InvalidateRect(m_hitRect, false);
        return;
    }
    platform::MessageBeep(0);
}

// ---------------------------------------------------------------- go to line

void COutView::GotoLineCommand() {
    if (m_displayCount == 0) return;
    int line = m_nTopLine + m_nUnderlineRow + 1;
    if (!GetViewerDialogs().GotoLine(this, line)) return;
    GoToLine(std::max(line, 1));
}

void COutView::GoToLine(int n) {
    const int L = m_displayCount, R = m_nRows;
    if (L == 0) return;
    const int i = n > L ? L - 1 : std::max(n - 1, 0);
    if (L - R + 2 >= 0 && i > L - R + 2) {
        m_nTopLine = std::max(0, L - R);
        m_nUnderlineRow = i - m_nTopLine;
    } else {
        m_nUnderlineRow = std::min(m_nUnderlineRow, i);
        m_nTopLine = i - m_nUnderlineRow;
    }
    InvalidateRect(m_textArea, false);
    DrawStatus();
    UpdateScrollBar();
}

// ---------------------------------------------------------------- editor

void COutView::RequestEditor() {
    if (!m_notify || m_indexing || m_closing || !m_data) return;
    const int current = m_nTopLine + m_nUnderlineRow;
    int line = current;
    if (!m_bTextMode) {
        // A hex row stands for the display line that holds its first byte.
        line = m_index.LineOfByte(uint32_t(current) * 16);
    }
    const int source = textlines::SourceLine(m_data.data(), m_index, line);
    m_editorRequested = true;
    m_notify(nullptr, source);
    Close();
}
