#include "image/PictureProgress.h"

bool PictureProgress::Open(std::string_view cp932) {
    bool opened = false;
    if (!m_window) {
        const ImageUiHooks &hooks = GetImageUiHooks();
        if (!hooks.createProgress) return false;
        m_window = hooks.createProgress(m_owner);
        if (!m_window) return false;
        opened = true;
    }
    m_window->SetRange(1);
    m_window->SetPosition(0);
    m_lastRange = 1;
    m_window->SetText(cp932);
    return opened;
}

void PictureProgress::Close() {
    m_window.reset();
    m_lastRange = -1;
}

void PictureProgress::SetText(std::string_view cp932) {
    if (m_window) m_window->SetText(cp932);
}

bool PictureProgress::Pump() {
    if (m_cancelled) return true;
    if (m_window) {
        m_window->PumpMessages();
        if (m_window && m_window->IsCancelled()) m_cancelled = true;
    }
    return m_cancelled;
}

void PictureProgress::Show(int range, int position) {
    if (m_cancelled || !m_window) return;
    if (range != m_lastRange) {
        m_window->SetRange(range);
        m_lastRange = range;
    }
    m_window->SetPosition(position);
}

bool PictureProgress::Report(int range, int position) {
    if (Pump()) return true;
    Show(range, position);
    return false;
}
