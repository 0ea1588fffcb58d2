// Painting the main screen once without a display: the cell grid as text, or a PNG.
#pragma once
#include <QKeySequence>
#include <QString>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class CTansuDoc;
class CTansuView;
class QWidget;
namespace platform {
class Canvas;
}

namespace screen {

enum class HeadlessMode { DumpScreen, Screenshot };

// Paints the main screen of doc once on an 80 x 25 cell client with the default
// display options (no settings file is read or written). DumpScreen prints the
// cell grid to out as UTF-8, one line per row; Screenshot writes pngPath.
// Returns the process exit code (0 on success).
int RunHeadless(CTansuDoc &doc, HeadlessMode mode, const std::string &pngPath = std::string(),
                std::ostream *out = nullptr);

// One key of a replay: a key code with modifiers and the text it types.
struct KeyStroke {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool operator==(const KeyStroke &) const = default;
};

// Blank-separated key names (UTF-8): Qt key-sequence names ("Down", "F10", "Ctrl+K",
// "Shift+2", "Alt+D", "Enter", "Tab"), a single character (typed as it is), or a word that
// names no key, typed character by character. nullopt (and the word in error) when a name
// with '+' names no key.
std::optional<std::vector<KeyStroke>> ParseKeys(const std::string &keys, std::string &error);

// The active window's screen grid, when it has one (the viewer window's); null: the main screen.
using CanvasOfWindow = std::function<const platform::Canvas *(QWidget *window)>;

// Sizes the main window so that view shows 80 x 25 cells, then delivers each key to the widget
// that has the keyboard focus (a dialog or message box an earlier key opened, the viewer
// window, the main screen), each after the previous key's work is done and the windows it
// opened are shown. Then prints (DumpScreen) or renders (Screenshot) the active window's grid
// as RunHeadless does and ends the dialogs still open.
int RunKeyReplay(CTansuView &view, const std::vector<KeyStroke> &keys, HeadlessMode mode,
                 const std::string &pngPath = std::string(), std::ostream *out = nullptr,
                 const CanvasOfWindow &canvasOf = {});

}  // namespace screen
