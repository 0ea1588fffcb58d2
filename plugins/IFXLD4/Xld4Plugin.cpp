// IFXLD4.SPI: the plug-in entries for XLD4 (Q4) pictures.
#include "PluginKit/PictureEntries.h"
#include "Xld4Decoder.h"

extern "C" {

// Signature and the fixed header bytes (the first 16 bytes of the head).
TANSU_EXPORT int IsSupported(const char *, const void *head4096) {
    if (!head4096) return 0;
    return xld4::IsXld4(std::span<const uint8_t>(static_cast<const uint8_t *>(head4096), 4096 - 128)) ? 1 : 0;
}

TANSU_EXPORT int GetPictureInfo(const char *buf, int32_t len, uint32_t flag, void *info) {
    return pluginkit::PictureInfoEntry(buf, len, flag, info, xld4::ReadHeader);
}

TANSU_EXPORT int GetPicture(const char *buf, int32_t len, uint32_t flag, void **info_block, void **bits_block,
                            TansuProgress progress, int32_t user) {
    return pluginkit::PictureEntry(buf, len, flag, info_block, bits_block, progress, user, xld4::Decode);
}

TANSU_EXPORT int GetPreview(const char *, int32_t, uint32_t, void **, void **, TansuProgress, int32_t) {
    return pluginkit::kNotImplemented;
}
}
