// Pictures the program reads itself: Windows and OS/2 bitmaps (every header size, RLE, bit
// fields), bitmap arrays and icons, through to the display bitmap and the palette.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/DibImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    for (const char *extension : {"bmp", "ico"}) {
        DibImage picture;
        picture.Load(std::string("T:\\fuzz.") + extension, extension, data, size);
    }
    return 0;
}
