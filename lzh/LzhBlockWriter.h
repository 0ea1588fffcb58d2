// Blocks of the static-Huffman methods (-lh5- .. -lh7-): their tokens, where they are cut, and
// their bits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LzhBitOutput.h"

namespace lzh {

// A literal or a match of a block.
struct Token {
    uint16_t symbol;    // literal byte or 256 + length - 3
    uint16_t position;  // distance - 1 for matches
};

constexpr std::size_t kMaxBlockTokens = 65535;
constexpr int kLiteralLengthCodes = 510;

// Bits of v; for a position, its class (coded, then followed by class - 1 plain bits).
inline int BitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

// Sizes of the blocks that tokens[0, count) are cut into: cuts on multiples of 64 tokens, each
// block priced by the entropy of its symbols and an estimate of its header.
void SplitBlocks(const Token *tokens, std::size_t count, std::vector<uint32_t> &sizes);

// Writes tokens[0, ...) as blocks of the given sizes (each at most kMaxBlockTokens), with np
// position codes whose count takes pbit bits. Each block has the code lengths that make it smallest.
void WriteBlocks(BitWriter &out, int np, int pbit, const Token *tokens, const std::vector<uint32_t> &sizes);

}  // namespace lzh
