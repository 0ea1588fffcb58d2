// The input of a plug-in call: flag 0 = buf names a file (DOS path) and len is the offset of
// the picture in it; flag 1 = buf points to len bytes in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pluginkit {

// Inputs longer than this are read only up to it: no picture of these formats comes near.
constexpr std::size_t kMaxInput = std::size_t(64) << 20;

// Reads the picture's bytes into out; returns a Result code (kOk, kReadError, kNotSupported
// for an unknown flag).
int ReadInput(const char *buf, int32_t len, uint32_t flag, std::vector<uint8_t> &out);

}  // namespace pluginkit
