// PIC pictures of the X68000 model type: 4 and 8 bits with a palette, 15 and 16 bits direct.
#pragma once
#include "PluginKit/Picture.h"

#include <span>

namespace pic {

bool IsPic(std::span<const uint8_t> head);
int ReadHeader(std::span<const uint8_t> data, pluginkit::PictureHeader &header);
int Decode(std::span<const uint8_t> data, pluginkit::Picture &picture, pluginkit::Progress &progress);

// X68000 colour word (green 15..11, red 10..6, blue 5..1, intensity 0) as a colour quad.
TansuRgbQuad X68kColour(uint16_t word);

}  // namespace pic
