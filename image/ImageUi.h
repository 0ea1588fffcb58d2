// Windows the picture code needs but cannot create itself: the picture progress window and
// the image chooser of bitmap arrays. The user-interface side installs them once at start-up
// (app/ImageHooks.h); without them pictures load without
// a progress window, a bitmap array with several images is not loaded, and the screen counts
// as true colour.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The modeless picture progress window: a text line, a progress bar and a cancel button.
class ImageProgress {
public:
    virtual ~ImageProgress() = default;
    virtual void SetText(std::string_view cp932) = 0;
    // Bar range 0..range and position.
    virtual void SetRange(int range) = 0;
    virtual void SetPosition(int position) = 0;
    // Processes pending events; a key press of Enter or Esc counts as pressing cancel and goes
    // no further.
    virtual void PumpMessages() = 0;
    virtual bool IsCancelled() const = 0;
};

struct ImageUiHooks {
    // A progress window over owner (a QWidget*, null: the main window), shown at once.
    std::unique_ptr<ImageProgress> (*createProgress)(void *owner) = nullptr;
    // Lets the user pick one of the lines (CP932, fixed pitch), the first preselected;
    // the index of the choice, or -1 when cancelled.
    int (*chooseImage)(void *owner, const std::vector<std::string> &lines) = nullptr;
    // Bits per pixel of the real display.
    int (*displayBits)() = nullptr;
    // Gives the keyboard focus to the main window.
    void (*focusMainWindow)() = nullptr;
};
void SetImageUiHooks(const ImageUiHooks &hooks);
const ImageUiHooks &GetImageUiHooks();

// Bits per pixel of the screen the program runs on: the Display/ScreenBits setting when it
// is non-zero, else the real display's.
int ScreenBitsPerPixel(int screenBitsSetting);
