/*
 * Counts the bytes a command has handled, opens the dialog once the command has run long enough,
 * and hands a cancel back as Advance's result.
 */
#include "LhaProgress.h"

#include <algorithm>

#include "common/Overwrite.h"

namespace unlha {

namespace {
std::chrono::milliseconds g_showDelay{600};
constexpr auto kUpdateEvery = std::chrono::milliseconds(50);
}  // namespace

void CommandProgress::SetShowDelay(std::chrono::milliseconds delay) { g_showDelay = delay; }

// m_lastUpdate starts one interval in the past so that the update limit cannot hold back the first
// display.
CommandProgress::CommandProgress(const Session &s, std::string title, uint64_t totalBytes)
    : m_wanted(s.opt.progressLines >= 1 && s.owner != nullptr && archivers::QtDialogsAvailable()), m_owner(s.owner),
      m_title(std::move(title)), m_total(totalBytes), m_start(std::chrono::steady_clock::now()),
      m_lastUpdate(m_start - kUpdateEvery) {}

CommandProgress::~CommandProgress() = default;

bool CommandProgress::Advance(std::string_view member, uint64_t bytes) {
    m_done += bytes;
    if (!m_wanted || m_cancelled) return !m_cancelled;
    auto now = std::chrono::steady_clock::now();
    if (now - m_start < g_showDelay || now - m_lastUpdate < kUpdateEvery) return true;
    m_lastUpdate = now;
    if (!m_view) {
        m_view = archivers::CreateQtProgressView(m_owner, m_title);
        if (!m_view) {
            m_wanted = false;
            return true;
        }
    }
    // Capped because a file may grow after the total was taken; a total of 0 shows 0 percent.
    int percent = m_total ? static_cast<int>(std::min<uint64_t>(100, m_done * 100 / m_total)) : 0;
    m_view->Update(member, percent);
    m_cancelled = m_view->Cancelled();
    return !m_cancelled;
}

}  // namespace unlha
