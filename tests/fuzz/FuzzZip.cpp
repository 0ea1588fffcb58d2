// ZIP reader: central directory, ZIP64 records, names, extra fields, every decoder.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "ZipArchive.h"
#include "ZipListing.h"

// Entries are listed and extracted one by one, and a failed extraction does not stop the loop, so
// later entries are reached as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string path = fuzz::WriteInput(data, size, ".zip");
    if (path.empty()) return 0;
    unzip32::ZipArchive arc;
    if (arc.Open(path) != archivers::kOk) return 0;
    for (const unzip32::ZipEntry &e : arc.Entries()) {
        (void)unzip32::ListingLine(e);
        (void)e.DosAttributes();
        std::string message;
        // A new 8 MiB limit for each entry keeps a highly compressed member from taking over the
        // run.
        fuzz::BoundedSink sink;
        arc.Extract(
            e, [&](const unsigned char *p, std::size_t n) { return sink(p, n); }, message);
    }
    return 0;
}
