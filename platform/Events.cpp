/*
 * Forwards calls through one file-local table of function pointers, testing the pointer at call
 * time, so calls before SetEventHooks do nothing or report kNoInterrupt.
 */
#include "platform/Events.h"

namespace platform {

namespace {
EventHooks g_hooks;
}

// Replaces the whole table, so a pointer left null in hooks drops the one installed before.
void SetEventHooks(const EventHooks &hooks) { g_hooks = hooks; }

void PumpEvents() {
    if (g_hooks.pumpEvents) g_hooks.pumpEvents();
}

int PollUserInterrupt() { return g_hooks.pollInterrupt ? g_hooks.pollInterrupt() : kNoInterrupt; }

void SetMainWindowTitle(std::string_view cp932) {
    if (g_hooks.setMainWindowTitle) g_hooks.setMainWindowTitle(cp932);
}

void SetWaitCursor(bool on) {
    if (g_hooks.setWaitCursor) g_hooks.setWaitCursor(on);
}

InterruptWatch::InterruptWatch() {
    if (g_hooks.beginInterruptWatch) g_hooks.beginInterruptWatch();
}

InterruptWatch::~InterruptWatch() {
    if (g_hooks.endInterruptWatch) g_hooks.endInterruptWatch();
}

}  // namespace platform
