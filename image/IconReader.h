// Icon files: the image directory, the images (colour bitmap with its transparency mask, or
// 32 bits with alpha) and the icons as the screen shows them, at the system icon size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/Dib.h"

inline constexpr int kSystemIconSize = 32;

struct IconImage {
    int width = 0, height = 0, bitCount = 0;
    std::size_t offset = 0, size = 0;
    bool png = false;  // a PNG stream, which the reader does not decode
};

// Directory of an icon file; false when the data is no icon file or an entry lies outside it.
bool ListIconImages(const uint8_t *data, std::size_t size, std::vector<IconImage> &images, std::string &error);
// One image at its own size, with alpha (0 where the mask makes it transparent).
bool DecodeIconImage(const uint8_t *data, std::size_t size, const IconImage &image, DisplayBitmap &out,
                     std::string &error);
// Icons of the file, as the platform's icon extraction counts them: an icon file holds one
// icon when one of its images can be decoded.
int CountIcons(const uint8_t *data, std::size_t size);
// The icons side by side at iconSize x iconSize (each from the image closest to that size,
// the deepest among equals); empty when there is none.
DisplayBitmap RenderIcons(const uint8_t *data, std::size_t size, int iconSize);
