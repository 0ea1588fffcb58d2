// The program's decoder: -lh0-, -lh5- and -lh6- members straight into memory, with progress in
// the frame title and cancel by a key or mouse press.
#pragma once
#include <cstdint>
#include <cstdio>

#include "MemoryBlock.h"

struct LzhMethod {
    const char *id;
    int dictionaryBits;  // 0: stored
    int positionCodes;   // NP
    int positionBits;    // PBIT
};
// Looks a method id up without regard to case; nullptr when it is not decoded here.
const LzhMethod *FindLzhMethod(const char *methodId);

class LzhDecoder {
public:
    enum : int { kOk = 0, kCancelled = 1, kDamaged = 3 };

    // source positioned at the compressed data. The block holds unpackedSize bytes rounded
    // down to a multiple of 4, plus 4, zero-filled. Empty on failure, with m_error set.
    MemoryBlock Decode(void *window, std::FILE *source, uint32_t unpackedSize, uint32_t packedSize,
                       const LzhMethod &method);

    uint16_t m_crc = 0;
    int m_error = kOk;
    uint32_t m_written = 0;
    int m_flushes = 0;  // flushes done (progress is shown at the 8th and every 4th after)
    int m_titleUpdates = 0;

private:
    class ProgressSink;
    bool Flush(uint32_t n);

    uint32_t m_unpackedSize = 0;
    int m_progressCountdown = 8;
    void *m_titleWindow = nullptr;
};
