// Decoders of the methods other than -lh4- .. -lh7-; each returns false on a damaged stream and
// stops early when the window's sink refuses a chunk.
#pragma once
#include "LzhBitInput.h"
#include "LzhWindow.h"

namespace lzh {

// -lh0- and -lz4-: the data as it is, read straight into the window. Truncated when the source
// ends early, BadData when packedSize is smaller than the window's total.
DecodeStatus CopyStored(ByteSource &src, uint64_t packedSize, Window &w);
bool DecodeLh1(BitInput &in, Window &w);  // adaptive Huffman, 4 KiB
bool DecodeLh2(BitInput &in, Window &w);  // adaptive Huffman, growing position tree, 8 KiB
bool DecodeLh3(BitInput &in, Window &w);  // static Huffman blocks of 286 symbols, 8 KiB
bool DecodeLzs(BitInput &in, Window &w);  // 2 KiB window, flag bits
bool DecodeLz5(BitInput &in, Window &w);  // 4 KiB preset window, flag bytes

}  // namespace lzh
