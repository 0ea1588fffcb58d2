// IFPI.SPI: the plug-in entries for Pi pictures.
#include "PiDecoder.h"
#include "PluginKit/PictureEntries.h"

extern "C" {

// The host may pass the head advanced by a 128-byte prefix: look at no more than the
// 4,096 - 128 bytes that stay inside its buffer.
TANSU_EXPORT int IsSupported(const char *, const void *head4096) {
    return head4096 && pi::IsPi({static_cast<const uint8_t *>(head4096), 4096 - 128}) ? 1 : 0;
}

TANSU_EXPORT int GetPictureInfo(const char *buf, int32_t len, uint32_t flag, void *info) {
    return pluginkit::PictureInfoEntry(buf, len, flag, info, pi::ReadHeader);
}

TANSU_EXPORT int GetPicture(const char *buf, int32_t len, uint32_t flag, void **info_block, void **bits_block,
                            TansuProgress progress, int32_t user) {
    return pluginkit::PictureEntry(buf, len, flag, info_block, bits_block, progress, user, pi::Decode);
}

TANSU_EXPORT int GetPreview(const char *, int32_t, uint32_t, void **, void **, TansuProgress, int32_t) {
    return pluginkit::kNotImplemented;
}
}
