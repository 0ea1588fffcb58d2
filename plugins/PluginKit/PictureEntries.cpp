#include "PluginKit/PictureEntries.h"

#include "PluginKit/PictureInput.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace pluginkit {

int PictureInfoEntry(const char *buf, int32_t len, uint32_t flag, void *info, HeaderReader readHeader) {
    if (!info) return kBrokenData;
    try {
        std::vector<uint8_t> data;
        if (int result = ReadInput(buf, len, flag, data); result != kOk) return result;
        PictureHeader header;
        if (int result = readHeader(data, header); result != kOk) return result;
        char *text = nullptr;
        if (!header.text.empty()) {
            text = static_cast<char *>(std::malloc(header.text.size() + 1));
            if (!text) return kNoMemory;
            std::memcpy(text, header.text.c_str(), header.text.size() + 1);
        }
        TansuPictureInfo out{};
        out.left = 0;
        out.top = 0;
        out.width = header.width;
        out.height = header.height;
        out.x_density = header.xDensity;
        out.y_density = header.yDensity;
        out.color_depth = header.depth;
        out.text = text;
        std::memcpy(info, &out, sizeof out);
        return kOk;
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

int PictureEntry(const char *buf, int32_t len, uint32_t flag, void **info, void **bits, TansuProgress progress,
                 int32_t user, PictureDecoder decode) {
    if (!info || !bits) return kBrokenData;
    *info = nullptr;
    *bits = nullptr;
    try {
        std::vector<uint8_t> data;
        if (int result = ReadInput(buf, len, flag, data); result != kOk) return result;
        Picture picture;
        Progress reporter(progress, user);
        if (int result = decode(data, picture, reporter); result != kOk) return result;
        return MakeBitmapBlocks(picture, info, bits) ? kOk : kNoMemory;
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

}  // namespace pluginkit
