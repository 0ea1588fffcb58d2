#include "image/ImageUi.h"

namespace {
ImageUiHooks g_hooks;
}

void SetImageUiHooks(const ImageUiHooks &hooks) { g_hooks = hooks; }
const ImageUiHooks &GetImageUiHooks() { return g_hooks; }

int ScreenBitsPerPixel(int screenBitsSetting) {
    if (screenBitsSetting > 0) return screenBitsSetting;
    return g_hooks.displayBits ? g_hooks.displayBits() : 32;
}
