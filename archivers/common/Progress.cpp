#include "Progress.h"

#include "Overwrite.h"

namespace archivers {

namespace {
std::chrono::milliseconds g_showAfter{600}, g_updateEvery{100};
}  // namespace

void Progress::SetTimings(std::chrono::milliseconds showAfter, std::chrono::milliseconds updateEvery) {
    g_showAfter = showAfter;
    g_updateEvery = updateEvery;
}

Progress::Progress(TansuWindow owner, std::string title, uint64_t totalBytes)
    : m_owner(owner), m_title(std::move(title)), m_total(totalBytes), m_start(std::chrono::steady_clock::now()),
      m_lastUpdate(m_start) {}

Progress::~Progress() = default;

bool Progress::Advance(std::string_view member, uint64_t bytes) {
    m_done += bytes;
    if (m_cancelled) return false;
    auto now = std::chrono::steady_clock::now();
    if (now - m_lastUpdate < g_updateEvery) return true;
    m_lastUpdate = now;
    if (!m_view) {
        if (m_checkedQt || now - m_start < g_showAfter) return true;
        m_checkedQt = true;
        if (!QtDialogsAvailable()) return true;
        m_view = CreateQtProgressView(m_owner, m_title);
        if (!m_view) return true;
    }
    int percent = m_total ? int(std::min<uint64_t>(100, m_done * 100 / m_total)) : 0;
    m_view->Update(member, percent);
    if (m_view->Cancelled()) m_cancelled = true;
    return !m_cancelled;
}

}  // namespace archivers
