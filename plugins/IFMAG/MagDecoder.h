// MAG (MAKI02) pictures: 16 and 256 colours, the 200-line mode's 1:2 pixel aspect.
#pragma once
#include "PluginKit/Picture.h"

#include <span>

namespace mag {

bool IsMag(std::span<const uint8_t> head);
int ReadHeader(std::span<const uint8_t> data, pluginkit::PictureHeader &header);
int Decode(std::span<const uint8_t> data, pluginkit::Picture &picture, pluginkit::Progress &progress);

}  // namespace mag
