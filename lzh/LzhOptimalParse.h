// The parse of the static-Huffman methods (-lh5- .. -lh7-): a chunk of input as tokens and the
// blocks they are cut into.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LzhBlockWriter.h"

namespace lzh {

// Tokens and blocks of data[begin, end), with data[0, begin) the bytes before it (matches reach
// back at most a window of 2^dictBits bytes). `finders` threads more find matches ahead of the
// parse; the result is the same for any number.
void ParseChunk(int dictBits, const uint8_t *data, std::size_t begin, std::size_t end, int finders,
                std::vector<Token> &tokens, std::vector<uint32_t> &blockSizes);

}  // namespace lzh
