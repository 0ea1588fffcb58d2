// IFPIC.SPI: the plug-in entries for PIC pictures.
#include "PicDecoder.h"
#include "PluginKit/PictureEntries.h"

extern "C" {

// Signature, and the header where it lies within the head (the host may pass the head
// advanced by a 128-byte prefix: no more than 4,096 - 128 bytes are looked at).
TANSU_EXPORT int IsSupported(const char *, const void *head4096) {
    if (!head4096) return 0;
    const std::span<const uint8_t> head(static_cast<const uint8_t *>(head4096), 4096 - 128);
    pluginkit::PictureHeader header;
    const int result = pic::ReadHeader(head, header);
    return pic::IsPic(head) && result != pluginkit::kNotSupported ? 1 : 0;
}

TANSU_EXPORT int GetPictureInfo(const char *buf, int32_t len, uint32_t flag, void *info) {
    return pluginkit::PictureInfoEntry(buf, len, flag, info, pic::ReadHeader);
}

TANSU_EXPORT int GetPicture(const char *buf, int32_t len, uint32_t flag, void **info_block, void **bits_block,
                            TansuProgress progress, int32_t user) {
    return pluginkit::PictureEntry(buf, len, flag, info_block, bits_block, progress, user, pic::Decode);
}

TANSU_EXPORT int GetPreview(const char *, int32_t, uint32_t, void **, void **, TansuProgress, int32_t) {
    return pluginkit::kNotImplemented;
}
}
