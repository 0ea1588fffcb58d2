#include "archive/ResponseFile.h"

#include "platform/DosPath.h"
#include "platform/Files.h"

bool IsQuotable(const std::string &text) { return text.find_first_of(std::string("\"\r\n\0", 4)) == std::string::npos; }

ResponseFile::ResponseFile() {
    m_path = platform::GetTempFileName(platform::GetTempPath(), "TNS");
    if (m_path.empty()) return;
    m_file = platform::OpenFile(m_path, "wb");
    if (!m_file) {
        platform::DeleteFile(m_path);
        m_path.clear();
    }
}

ResponseFile::~ResponseFile() { Delete(); }

bool ResponseFile::AddLine(const std::string &line) {
    if (!m_file) return false;
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fwrite("\r\n", 1, 2, m_file) != 2) {
        m_failed = true;
        return false;
    }
    ++m_lines;
    return true;
}

bool ResponseFile::AddQuoted(const std::string &text) {
    if (!IsQuotable(text)) return false;
    return AddLine("\"" + text + "\"");
}

bool ResponseFile::Finish() {
    if (!m_file) return false;
    const bool ok = std::fclose(m_file) == 0 && !m_failed;
    m_file = nullptr;
    return ok;
}

void ResponseFile::Delete() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_path.empty()) {
        platform::DeleteFile(m_path);
        m_path.clear();
    }
}
