// Finds a member of an LZH archive and decodes it into memory or into a sink.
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

// Decodes the member straight into out (every method the codecs read), a window at a time, and
// checks its CRC at the end. Returns 0 when the member decoded whole and right, 3 when the header
// or data is damaged (what decoded before the damage has reached out), 2 when out refused a
// write, and -1 when the member or its method is not found.
int StreamLzhMember(const std::string &archivePath, const std::string &memberName, lzh::ByteSink &out);

// Equal names without regard to case; the second byte of a double-byte character is compared exactly.
bool SameMemberName(const std::string &a, const std::string &b);
