// LZH headers (the walker) and the built-in decoder, through the engine's public calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string path = fuzz::WriteInput(data, size, ".lzh");
    if (path.empty()) return 0;
    std::vector<std::string> names;
    {
        // Only names are gathered here, at most 64, which bounds the work for one input. The
        // archive is closed before the decoder is given the same path.
        LzhArchive archive;
        if (!archive.Open(path, false)) return 0;
        int error = 0;
        while (names.size() < 64 && archive.ReadHeader(error, false)) names.push_back(archive.m_header.m_name);
        archive.Close();
    }
    // A name that occurs twice in the archive is decoded twice.
    for (const std::string &name : names) DecodeLzhMember(nullptr, path, name);
    return 0;
}
