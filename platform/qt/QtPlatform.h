// Installs the Qt implementations of the platform services: message boxes and beeps,
// the event hooks of platform/Events.h. Call once after the QApplication exists.
#pragma once
class QWidget;

namespace platform::qt {

void InstallQtPlatform();
// The window whose title SetMainWindowTitle changes and that owns message boxes by default.
void SetMainWindow(QWidget *window);
QWidget *MainWindow();

}  // namespace platform::qt
