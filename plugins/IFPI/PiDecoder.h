// Pi pictures: 16 and 256 colours, stored or default palette, pixel aspect, comment text.
#pragma once
#include "PluginKit/Picture.h"

#include <span>

namespace pi {

// The head's signature and, when it lies within the head, the rest of the header.
bool IsPi(std::span<const uint8_t> head);
int ReadHeader(std::span<const uint8_t> data, pluginkit::PictureHeader &header);
int Decode(std::span<const uint8_t> data, pluginkit::Picture &picture, pluginkit::Progress &progress);

}  // namespace pi
