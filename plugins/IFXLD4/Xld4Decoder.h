// XLD4 (Q4) pictures: 640 x 400 in 16 colours from a palette of 4-bit levels.
#pragma once
#include "PluginKit/Picture.h"

#include <span>

namespace xld4 {

bool IsXld4(std::span<const uint8_t> head);
int ReadHeader(std::span<const uint8_t> data, pluginkit::PictureHeader &header);
int Decode(std::span<const uint8_t> data, pluginkit::Picture &picture, pluginkit::Progress &progress);

}  // namespace xld4
