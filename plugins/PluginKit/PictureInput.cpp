#include "PluginKit/PictureInput.h"

#include "PluginKit/Picture.h"
#include "platform/DosPath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pluginkit {

int ReadInput(const char *buf, int32_t len, uint32_t flag, std::vector<uint8_t> &out) {
    out.clear();
    if (!buf || len < 0) return kReadError;
    if (flag == 1) {
        const std::size_t size = std::min<std::size_t>(std::size_t(len), kMaxInput);
        out.assign(reinterpret_cast<const uint8_t *>(buf), reinterpret_cast<const uint8_t *>(buf) + size);
        return kOk;
    }
    if (flag != 0) return kNotSupported;
    auto native = platform::ToNativePath(buf);
    if (!native) return kReadError;
    std::FILE *file = std::fopen(native->c_str(), "rb");
    if (!file) return kReadError;
    int result = kOk;
    if (std::fseek(file, len, SEEK_SET) != 0) {
        result = kReadError;
    } else {
        uint8_t chunk[65536];
        std::size_t got;
        while (out.size() < kMaxInput && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            out.insert(out.end(), chunk, chunk + std::min(got, kMaxInput - out.size()));
        if (std::ferror(file)) result = kReadError;
    }
    std::fclose(file);
    return result;
}

}  // namespace pluginkit
