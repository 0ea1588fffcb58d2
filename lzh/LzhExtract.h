// Finds a member of an LZH archive and decodes it into memory.
#pragma once
#include <cstdint>
#include <string>

#include "LzhMethod.h"
#include "MemoryBlock.h"

struct LzhExtraction {
    MemoryBlock block;  // the member's bytes, followed by zero bytes; empty on failure
    uint32_t size = 0;  // the member's size when block is set
    // Without a block: 1 cancelled, 3 damaged header or data, 0 member or method not found
    // (or no memory for the block).
    int result = 0;
};

// window: the window whose frame title shows the progress (may be null).
// memberName: the stored name with '/' separators, compared without regard to case.
LzhExtraction DecodeLzhMember(void *window, const std::string &archivePath, const std::string &memberName);

struct LzhStreaming {
    bool ok = false;  // the whole member reached the sink and passed its CRC
    uint32_t size = 0;
    // Otherwise: 1 the sink refused, 3 damaged header or data (the bytes handed out so far are not
    // the member), 0 member or method not found.
    int result = 0;
};
// The same members as DecodeLzhMember, handed to sink as they decode (memory bounded by the
// dictionary, whatever size the header claims).
LzhStreaming StreamLzhMember(const std::string &archivePath, const std::string &memberName, lzh::ByteSink &sink);

// Equal names without regard to case; the second byte of a double-byte character is compared exactly.
bool SameMemberName(const std::string &a, const std::string &b);
