// IFMAG.SPI: the plug-in entries for MAG pictures.
#include "MagDecoder.h"
#include "PluginKit/PictureEntries.h"

extern "C" {

// Connects the plug-in interface to the MAG decoder without decoding anything itself: the info and
// picture entries pass mag::ReadHeader and mag::Decode to shared PluginKit functions, and previews
// are declined.
TANSU_EXPORT int IsSupported(const char *, const void *head4096) {
    // The span claims 8 bytes, the length IsMag compares, so the caller's buffer must hold at
    // least that many.
    return head4096 && mag::IsMag({static_cast<const uint8_t *>(head4096), 8}) ? 1 : 0;
}

TANSU_EXPORT int GetPictureInfo(const char *buf, int32_t len, uint32_t flag, void *info) {
    return pluginkit::PictureInfoEntry(buf, len, flag, info, mag::ReadHeader);
}

TANSU_EXPORT int GetPicture(const char *buf, int32_t len, uint32_t flag, void **info_block, void **bits_block,
                            TansuProgress progress, int32_t user) {
    return pluginkit::PictureEntry(buf, len, flag, info_block, bits_block, progress, user, mag::Decode);
}

TANSU_EXPORT int GetPreview(const char *, int32_t, uint32_t, void **, void **, TansuProgress, int32_t) {
    return pluginkit::kNotImplemented;
}
}
