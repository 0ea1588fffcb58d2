// Progress of a long extraction or test: a window-modal Qt progress dialog owned by the caller's
// window, shown only when the work takes longer than a moment and only when a Qt application runs.
// Its Cancel button stops the command.  Without Qt nothing is shown.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ArchiverApi.h"

namespace archivers {

class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void Update(std::string_view member, int percent) = 0;
    virtual bool Cancelled() = 0;
};
// Qt side (ProgressQt.cpp): nullptr when no QApplication exists.
std::unique_ptr<ProgressView> CreateQtProgressView(TansuWindow owner, std::string_view title);

class Progress {
public:
    Progress(TansuWindow owner, std::string title, uint64_t totalBytes);
    ~Progress();
    // Bytes of the current member done so far (cumulative over the command).  False = cancelled.
    bool Advance(std::string_view member, uint64_t bytes);
    bool Cancelled() const { return m_cancelled; }
    // How long a command runs before the dialog shows (600 ms) and how often it is updated (100 ms);
    // for tests.
    static void SetTimings(std::chrono::milliseconds showAfter, std::chrono::milliseconds updateEvery);

private:
    TansuWindow m_owner;
    std::string m_title;
    uint64_t m_total, m_done = 0;
    std::chrono::steady_clock::time_point m_start, m_lastUpdate;
    std::unique_ptr<ProgressView> m_view;
    bool m_cancelled = false;
    bool m_checkedQt = false;
};

}  // namespace archivers
