// What the main view hands to the separate viewer window, and the record it keeps while the
// viewer window shows a member.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "lzh/MemoryBlock.h"

class CTansuView;
class QWidget;

// Notification of the viewer window: (viewer, 0) once it opened, (nullptr, 0) when it closed,
// (nullptr, n >= 1) when the user asks for the text editor at source line n.
using ViewerNotify = std::function<void(QWidget *viewer, int value)>;

// One member for the viewer window.
struct ViewerRequest {
    std::string nameOrPath;  // the member's name (in-memory copy) or the temporary copy's DOS path
    MemoryBlock data;        // the member's bytes followed by a zero byte, or none (load the path)
    uint32_t size = 0;       // bytes in data
    int64_t dataKind = 0;    // what the extraction to memory returned
    ViewerNotify notify;
};

// Opens the viewer window on a request; false when nothing is shown.
using ViewerOpener = std::function<bool(QWidget *parent, ViewerRequest request)>;
// The program's viewer window: opens it on a request, and runs one of its commands.
bool OpenOutView(QWidget *parent, ViewerRequest request);
void RunOutViewCommand(QWidget *viewer, int command);

// Kept while the viewer window shows a member.
struct ViewerContext {
    CTansuView *view = nullptr;
    MemoryBlock data;  // the view's own copy of the in-memory bytes, or none
    uint32_t size = 0;
    int64_t dataKind = 0;
    int entry = 0;
};
