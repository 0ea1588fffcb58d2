#include "archive/UiHooks.h"

#include "platform/Events.h"

namespace archive_ui {

void PumpMessages() { platform::PumpEvents(); }
WaitCursor::WaitCursor() { platform::SetWaitCursor(true); }
WaitCursor::~WaitCursor() { platform::SetWaitCursor(false); }
// Qt hands the focus back to the previously active widget when a modal library dialog closes.
void RestoreFocus(void *) {}

}  // namespace archive_ui
