/*
 * Passes event pumping to the platform layer and title access to one shared set of hooks; while a
 * title hook is unset, the title reads as empty and setting it does nothing.
 */
#include "LzhHost.h"

#include "LzhUi.h"
#include "platform/Events.h"

namespace {
LzhUiHooks g_hooks;
}  // namespace

void SetLzhUiHooks(const LzhUiHooks &hooks) { g_hooks = hooks; }
const LzhUiHooks &GetLzhUiHooks() { return g_hooks; }

namespace lzhhost {

void PumpEvents() { platform::PumpEvents(); }

bool PumpEventsInterrupted() {
    platform::PumpEvents();
    return platform::PollUserInterrupt() != platform::kNoInterrupt;
}

std::string FrameTitle(void *window) { return g_hooks.frameTitle ? g_hooks.frameTitle(window) : std::string(); }

void SetFrameTitle(void *window, std::string_view title) {
    if (g_hooks.setFrameTitle) g_hooks.setFrameTitle(window, title);
}

}  // namespace lzhhost
