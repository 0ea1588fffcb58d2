// The picture progress window as the loaders and the colour reduction use it: opened by
// whoever needs it first, reused by the later steps of the same load, cancelled by its
// button or by Enter/Esc. Without installed hooks it shows nothing and is never cancelled.
#pragma once
#include <memory>
#include <string_view>

#include "image/ImageUi.h"

class PictureProgress {
public:
    explicit PictureProgress(void *owner = nullptr) : m_owner(owner) {}
    PictureProgress(const PictureProgress &) = delete;
    PictureProgress &operator=(const PictureProgress &) = delete;

    bool IsOpen() const { return m_window != nullptr; }
    // Opens the window with the text; an open window gets the text and its bar reset to
    // range 1, position 0. Returns true when this call opened it.
    bool Open(std::string_view cp932);
    void Close();
    // Changes the text of an open window.
    void SetText(std::string_view cp932);

    // Processes pending events; true once cancelled.
    bool Pump();
    // Shows position within 0..range (the bar's range changes only when range does);
    // nothing once cancelled.
    void Show(int range, int position);
    bool IsCancelled() const { return m_cancelled; }
    // Pump, then Show unless cancelled; true when cancelled.
    bool Report(int range, int position);

private:
    void *m_owner;
    std::unique_ptr<ImageProgress> m_window;
    int m_lastRange = -1;
    bool m_cancelled = false;
};
