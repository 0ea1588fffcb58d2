// Readers of Windows bitmaps ("BM", every header size from the 12-byte core header to the
// 124-byte one), OS/2 bitmap arrays ("BA") and their image list.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/Dib.h"

enum class ReadStatus {
    kOk,
    kNotBitmap,    // no bitmap signature, or the array choice was cancelled
    kUnsupported,  // a compression or depth the reader does not decode
    kMalformed,    // sizes, offsets or counts that do not fit the data
};

struct BitmapData {
    DibInfo info;
    std::vector<uint8_t> bits;  // rows as stored (run-length rows kept encoded)
};

// Reads a bitmap file held in memory. For "BA" the image is chosen with ChooseArrayImage.
ReadStatus ReadBitmap(const uint8_t *data, std::size_t size, void *owner, BitmapData &out, std::string &error);

// One image of a bitmap array: where its file header is and its list line (CP932).
struct ArrayImage {
    std::size_t fileHeaderOffset;
    std::string line;
};
// Walks the array from its start; the walk ends at an entry without "BA", a "next" field
// of 0, an entry past the data, or a "next" field that does not lead forward.
std::vector<ArrayImage> ListArrayImages(const uint8_t *data, std::size_t size);
// Offset of the information header of the image the user picks (the only one without
// asking); nullopt when cancelled or when no "BM" header is found there.
std::optional<std::size_t> ChooseArrayImage(const uint8_t *data, std::size_t size, void *owner);

// Reads a whole file (DOS path) into memory; false when it cannot be read or is larger than
// the largest picture file accepted.
bool ReadWholeFile(const std::string &dosPath, std::vector<uint8_t> &out);
inline constexpr std::size_t kMaxPictureFileSize = std::size_t(1) << 30;
