// Menus, accelerators, bitmaps and cursors of the main window.
#pragma once
#include <QCursor>
#include <QImage>
#include <string>
#include <vector>

namespace res {

// Menu ids.
inline constexpr int kMainMenu = 128;
// Bitmap ids: tag arrow and return mark (24 x 24, monochrome).
inline constexpr int kArrowBitmap = 133;
inline constexpr int kReturnBitmap = 134;
// Drag cursors: several files, one file, cannot drop.
inline constexpr int kDragManyCursor = 167;
inline constexpr int kDragOneCursor = 168;
inline constexpr int kNoDropCursor = 169;

// One menu entry: a popup (children), a separator (id 0, no text) or a command.
struct MenuItem {
    std::string text;  // UTF-8, with '&' mnemonic and "\t" key text
    int id = 0;
    std::vector<MenuItem> children;
    bool IsPopup() const { return !children.empty(); }
    bool IsSeparator() const { return id == 0 && children.empty(); }
};
const std::vector<MenuItem> &MainMenu();

// Accelerator: Qt key code with exactly these modifiers (Shift, Ctrl, Alt) gives the command.
struct Accelerator {
    int key;
    int modifiers;  // Qt::KeyboardModifiers bits
    int command;
};
const std::vector<Accelerator> &Accelerators();
// Command of a key press, or 0. Keypad bits are ignored; Shift+digit keys that arrive
// as their shifted characters are matched as the digits.
int FindAccelerator(int key, int modifiers);

// Monochrome bitmap resource (black = ink, white = paper); null for an unknown id.
QImage Bitmap(int id);
// Cursor resource; the arrow cursor for an unknown id.
QCursor Cursor(int id);
QPixmap CursorPixmap(int id);

}  // namespace res
