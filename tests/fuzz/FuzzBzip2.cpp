// The bzip2 decoder alone: stream header, tables, selectors, runs, the transform and both CRCs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Bzip2.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    static unzip32::Bzip2Decoder d;  // kept from input to input, as the ZIP reader keeps it per thread
    std::size_t at = 0;
    fuzz::BoundedSink sink;
    // Odd pieces: the bit reader's refills meet the end of each.
    d.Run(
        [&](unsigned char *buf, std::size_t cap) {
            const std::size_t n = std::min({cap, size - at, std::size_t(777)});
            std::memcpy(buf, data + at, n);
            at += n;
            return n;
        },
        [&](const unsigned char *p, std::size_t n) { return sink(p, n); });
    return 0;
}
