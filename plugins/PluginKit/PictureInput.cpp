#include "PluginKit/PictureInput.h"

#include <cstdio>
#include <new>
#include <string>

#include "PluginKit/Picture.h"
#include "platform/Files.h"

namespace pluginkit {

int ReadInput(const char *buf, int32_t len, uint32_t flag, std::vector<uint8_t> &out) {
    out.clear();
    if (!buf) return kReadError;
    try {
        if ((flag & 7) == 1) {
            if (len <= 0) return kBrokenData;
            if (std::size_t(len) > kMaxInput) return kReadError;
            out.assign(reinterpret_cast<const uint8_t *>(buf), reinterpret_cast<const uint8_t *>(buf) + len);
            return kOk;
        }
        if ((flag & 7) != 0 || len < 0) return kReadError;
        platform::UniqueFile file(platform::OpenFile(std::string(buf), "rb"));
        if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return kReadError;
        const long size = std::ftell(file.get());
        if (size < 0 || size < len || std::size_t(size - len) > kMaxInput) return kReadError;
        if (std::fseek(file.get(), len, SEEK_SET) != 0) return kReadError;
        out.resize(std::size_t(size - len));
        if (std::fread(out.data(), 1, out.size(), file.get()) != out.size()) return kReadError;
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    return out.empty() ? kBrokenData : kOk;
}

}  // namespace pluginkit
