// picture-load FILE [SCREEN_BITS [DECREASE_COLOR]]: loads FILE (native path) as the picture
// mode does and prints the picture's size, or fails with status 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/DibImage.h"
#include "image/PictureTypes.h"
#include "platform/DosPath.h"
#include "platform/MessageBox.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: picture-load FILE [SCREEN_BITS [DECREASE_COLOR]]\n");
        return 2;
    }
    const auto dos = platform::ToDosPath(argv[1]);
    if (!dos) return 1;
    AppSettings settings;
    if (argc > 2) settings.ScreenBits = std::atoi(argv[2]);
    if (argc > 3) settings.DecreaseColor = std::atoi(argv[3]);
    DibImage image(settings);
    const std::string extension = ExtensionOf(*dos);
    if (!image.IsLoadable(*dos, extension, nullptr, 0) || !image.Load(*dos, extension, nullptr, 0)) return 1;
    std::printf("%dx%d\n", image.Width(), image.Height());
    return 0;
}
