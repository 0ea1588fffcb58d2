// PIC2 pictures: colour depths of 3 to 24 bits (a multiple of 3), blocks stored with
// arithmetic coding (P2SS), run lengths (P2SF) or raw (P2BM, P2BI), composed on one canvas.
#pragma once
#include "PluginKit/Picture.h"

#include <span>

namespace pic2 {

// Signature and a decoded colour depth in the fixed header.
bool IsPic2(std::span<const uint8_t> head);
int ReadHeader(std::span<const uint8_t> data, pluginkit::PictureHeader &header);
int Decode(std::span<const uint8_t> data, pluginkit::Picture &picture, pluginkit::Progress &progress);

}  // namespace pic2
