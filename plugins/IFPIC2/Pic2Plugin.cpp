// IFPIC2.SPI: the plug-in entries for PIC2 pictures.
#include "Pic2Decoder.h"
#include "PluginKit/PictureEntries.h"

extern "C" {

// The fixed header alone: signature and a colour depth that is decoded (the host may pass the
// head advanced by a 128-byte prefix: no more than 4,096 - 128 bytes are looked at).
TANSU_EXPORT int IsSupported(const char *, const void *head4096) {
    if (!head4096) return 0;
    return pic2::IsPic2(std::span<const uint8_t>(static_cast<const uint8_t *>(head4096), 4096 - 128)) ? 1 : 0;
}

TANSU_EXPORT int GetPictureInfo(const char *buf, int32_t len, uint32_t flag, void *info) {
    return pluginkit::PictureInfoEntry(buf, len, flag, info, pic2::ReadHeader);
}

TANSU_EXPORT int GetPicture(const char *buf, int32_t len, uint32_t flag, void **info_block, void **bits_block,
                            TansuProgress progress, int32_t user) {
    return pluginkit::PictureEntry(buf, len, flag, info_block, bits_block, progress, user, pic2::Decode);
}

TANSU_EXPORT int GetPreview(const char *, int32_t, uint32_t, void **, void **, TansuProgress, int32_t) {
    return pluginkit::kNotImplemented;
}
}
