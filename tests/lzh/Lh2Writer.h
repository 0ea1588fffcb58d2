// A plain -lh2- stream writer for the tests (greedy matches over short hash chains): the library
// only reads -lh2-, and no peer installed here writes a stream that the other LZH tools accept.
#pragma once
#include <cstdint>
#include <vector>

#include "lzh/LzhBitOutput.h"
#include "lzh/LzhBlockHuffman.h"

namespace lzhtest {

inline std::vector<uint8_t> WriteLh2(const std::vector<uint8_t> &d) {
    std::vector<uint8_t> out;
    lzh::BitWriter bits(out);
    auto chars = lzh::BlockHuffman::Full(286);
    auto positions = lzh::BlockHuffman::Growing(128);
    auto put = [&bits](lzh::BlockHuffman &t, int symbol) {
        int n = 0;
        uint64_t code = t.Code(symbol, n);
        for (int i = n - 1; i >= 0; --i) bits.Put(1, static_cast<uint32_t>(code >> i) & 1);
        t.Update(symbol);
    };
    std::vector<int64_t> head(1 << 15, -1), prev(d.size(), -1);
    auto hash = [&d](std::size_t i) { return ((d[i] << 10) ^ (d[i + 1] << 5) ^ d[i + 2]) & 0x7FFF; };
    uint64_t nextClass = 64;
    for (std::size_t i = 0; i < d.size();) {
        std::size_t best = 0, bestDist = 0;
        if (i + 2 < d.size()) {
            int64_t cand = head[hash(i)];
            for (int tries = 0; cand >= 0 && tries < 32 && i - cand <= 8192; ++tries, cand = prev[cand]) {
                std::size_t len = 0;
                while (len < 256 && i + len < d.size() && d[i + len] == d[cand + len]) ++len;
                if (len > best) best = len, bestDist = i - cand;
            }
        }
        std::size_t step = best >= 3 ? best : 1;
        if (best >= 3) {
            int c = 253 + static_cast<int>(best);
            put(chars, c < 285 ? c : 285);
            if (c >= 285) bits.Put(8, static_cast<uint32_t>(c - 285));
            while (i > nextClass && positions.Leaves() < 128) {
                positions.AddLeaf(static_cast<int>(nextClass / 64));
                nextClass += 64;
            }
            uint32_t p = static_cast<uint32_t>(bestDist - 1);
            put(positions, static_cast<int>(p >> 6));
            bits.Put(6, p & 63);
        } else {
            put(chars, d[i]);
        }
        for (std::size_t k = i; k < i + step; ++k) {
            if (k + 2 < d.size()) {
                prev[k] = head[hash(k)];
                head[hash(k)] = static_cast<int64_t>(k);
            }
        }
        i += step;
    }
    bits.Flush();
    return out;
}

}  // namespace lzhtest
