// What the LZH engine needs from the running program: events and the frame title.
#pragma once
#include <string>
#include <string_view>

namespace lzhhost {
// Dispatches pending window events.
void PumpEvents();
// Dispatches pending window events; true when a key or mouse-button press was among them.
bool PumpEventsInterrupted();
// Title of the frame window containing window (the main window when null).
std::string FrameTitle(void *window);
void SetFrameTitle(void *window, std::string_view title);
}  // namespace lzhhost
