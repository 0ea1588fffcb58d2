// The progress window of x, e, t, a, u and m: archivers/common's Qt progress dialog, owned by the
// caller's window, when -gn1 or more asks for it, a Qt application runs and an owner window is given.
// Its Cancel button stops the command; without the window Advance always goes on.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "LhaSession.h"
#include "common/Progress.h"
#include "lzh/LzhMethod.h"

namespace unlha {

class CommandProgress {
public:
    CommandProgress(const Session &s, std::string title, uint64_t totalBytes);
    ~CommandProgress();
    // Adds bytes done for member; false once the user has cancelled.
    bool Advance(std::string_view member, uint64_t bytes);
    bool Cancelled() const { return m_cancelled; }
    // The dialog appears once the command has run this long (default 600 ms).
    static void SetShowDelay(std::chrono::milliseconds delay);

private:
    bool m_wanted;
    TansuWindow m_owner;
    std::string m_title;
    uint64_t m_total, m_done = 0;
    std::chrono::steady_clock::time_point m_start, m_lastUpdate;
    std::unique_ptr<archivers::ProgressView> m_view;
    bool m_cancelled = false;
};

// Passes decoded bytes on and counts them; stops the decoder when the user cancels.
class ProgressSink : public lzh::ByteSink {
public:
    ProgressSink(lzh::ByteSink &inner, CommandProgress &progress, std::string_view member)
        : m_inner(inner), m_progress(progress), m_member(member) {}
    bool Write(const uint8_t *data, std::size_t size) override {
        return m_inner.Write(data, size) && m_progress.Advance(m_member, size);
    }

private:
    lzh::ByteSink &m_inner;
    CommandProgress &m_progress;
    std::string_view m_member;  // the member's name, kept by the archive
};

}  // namespace unlha
