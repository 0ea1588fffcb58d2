// The plug-in entries around one format's header reader and decoder. A plug-in's exported
// GetPictureInfo and GetPicture forward to these; GetPreview answers kNotImplemented.
#pragma once
#include "PluginKit/Picture.h"

#include <span>

namespace pluginkit {

// Reads the header (no pixels); returns a Result code.
using HeaderReader = int (*)(std::span<const uint8_t> data, PictureHeader &header);
// Decodes the whole picture; returns a Result code (kStopped when progress asked to stop).
using PictureDecoder = int (*)(std::span<const uint8_t> data, Picture &picture, Progress &progress);

int PictureInfoEntry(const char *buf, int32_t len, uint32_t flag, void *info, HeaderReader readHeader);
int PictureEntry(const char *buf, int32_t len, uint32_t flag, void **info, void **bits, TansuProgress progress,
                 int32_t user, PictureDecoder decode);

}  // namespace pluginkit
