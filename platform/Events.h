// Hooks through which the logic code reaches the event loop without knowing Qt.
// The Qt layer installs them (platform/qt/QtPlatform.h); without a GUI they do nothing.
#pragma once
#include <string_view>

namespace platform {

// What PollUserInterrupt reports.
enum : int {
    kNoInterrupt = 0,
    kInterruptMouse = -1,  // a mouse button was pressed
    kInterruptEnter = 0x0D,
    kInterruptEscape = 0x1B,
    kInterruptOtherKey = 0xFF,
};

struct EventHooks {
    void (*pumpEvents)() = nullptr;           // process pending events
    int (*pollInterrupt)() = nullptr;         // press since the last poll, consumed
    void (*beginInterruptWatch)() = nullptr;  // presses are swallowed while watched
    void (*endInterruptWatch)() = nullptr;
    void (*setMainWindowTitle)(std::string_view cp932) = nullptr;
    void (*setWaitCursor)(bool on) = nullptr;  // nests
};

void SetEventHooks(const EventHooks &hooks);

void PumpEvents();
// kNoInterrupt, kInterruptMouse, or the key pressed (Enter, Esc, letters and digits in upper
// case, kInterruptOtherKey for the rest). Only the most recent press is kept.
int PollUserInterrupt();
inline bool UserInterrupted() { return PollUserInterrupt() != kNoInterrupt; }
void SetMainWindowTitle(std::string_view cp932);
void SetWaitCursor(bool on);

// While alive, key and mouse presses are recorded for PollUserInterrupt and not delivered
// to the windows (a long loop that pumps events stays the only consumer of the input).
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;
};

class WaitCursor {
public:
    WaitCursor() { SetWaitCursor(true); }
    ~WaitCursor() { SetWaitCursor(false); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

}  // namespace platform
