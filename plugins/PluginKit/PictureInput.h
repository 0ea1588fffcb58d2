// The input of a plug-in call: flag 0 = buf names a file (DOS path) and len is the offset of
// the picture in it; flag 1 = buf points to len bytes in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pluginkit {

// Longer inputs are refused (the host refuses them too).
constexpr std::size_t kMaxInput = std::size_t(1) << 30;

// Reads the picture's bytes into out; returns a Result code (kOk; kBrokenData for no bytes;
// kReadError for a file that cannot be read or is too long; kNoMemory).
int ReadInput(const char *buf, int32_t len, uint32_t flag, std::vector<uint8_t> &out);

}  // namespace pluginkit
