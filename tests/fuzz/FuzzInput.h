// The input of one fuzzing run as a file, for readers that take a path.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/DosPath.h"

namespace fuzz {

// Native path of this process's input file in the temporary folder.
inline const std::string &InputPath(const char *extension) {
    static const std::string path = [&] {
        const char *t = std::getenv("TMPDIR");
        return std::string(t && *t ? t : "/tmp") + "/tansu-fuzz-" + std::to_string(getpid()) + extension;
    }();
    return path;
}

// Writes the input to the file; its DOS path, or "" when it could not be written.
inline std::string WriteInput(const uint8_t *data, std::size_t size, const char *extension) {
    const std::string &native = InputPath(extension);
    std::FILE *f = std::fopen(native.c_str(), "wb");
    if (!f) return "";
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    auto dos = platform::ToDosPath(native);
    return ok && dos ? *dos : "";
}

// A sink that takes at most a few megabytes of one member and then asks to stop.
struct BoundedSink {
    std::size_t left = 8u << 20;
    bool operator()(const unsigned char *, std::size_t n) {
        if (n > left) return false;
        left -= n;
        return true;
    }
};

}  // namespace fuzz
