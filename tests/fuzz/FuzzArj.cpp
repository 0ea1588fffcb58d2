// ARJ reader: main and local headers, extended headers, the decoders of methods 0-4.
#include <cstddef>
#include <cstdint>

#include "ArjArchive.h"
#include "FuzzInput.h"

// Runs every listed entry through extraction. The results are ignored, because a damaged entry is
// an expected outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string path = fuzz::WriteInput(data, size, ".arj");
    if (path.empty()) return 0;
    unarj32::ArjArchive arc;
    if (arc.Open(path) != 0) return 0;
    for (const unarj32::ArjEntry &e : arc.Entries()) {
        (void)e.DosAttributes();
        std::string message;
        // One per entry, so a large member that uses up its 8 MiB does not cut the later ones
        // short.
        fuzz::BoundedSink sink;
        arc.Extract(
            e, [&](const unsigned char *p, std::size_t n) { return sink(p, n); }, message);
    }
    return 0;
}
