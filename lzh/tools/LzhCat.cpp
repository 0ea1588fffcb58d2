// lzhcat ARCHIVE MEMBER: writes the member, decoded by the LZH codecs, to standard output as it
// decodes (a damaged member is reported after the bytes before the damage).
#include <cstdio>
#include <string>

#include "lzh/LzhExtract.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lzhcat ARCHIVE MEMBER\n");
        return 2;
    }
    const auto archive = platform::ToDosPath(argv[1]);
    if (!archive) {
        std::fprintf(stderr, "lzhcat: %s: path not reachable\n", argv[1]);
        return 2;
    }
    const auto member = platform::Utf8ToCp932(argv[2]);
    if (!member) {
        std::fprintf(stderr, "lzhcat: %s: member name has no Shift-JIS form\n", argv[2]);
        return 2;
    }
    // The member streams a window at a time: a member of any size takes the same memory.
    struct StdoutSink : lzh::ByteSink {
        bool Write(const uint8_t *data, std::size_t size) override {
            return std::fwrite(data, 1, size, stdout) == size;
        }
    } sink;
    const int result = StreamLzhMember(*archive, *member, sink);
    if (result == 2 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "lzhcat: write error\n");
        return 1;
    }
    if (result != 0) {
        const char *why = result == 3 ? "damaged header or data" : "member or method not found";
        std::fprintf(stderr, "lzhcat: %s: %s: %s\n", argv[1], argv[2], why);
        return 1;
    }
    return 0;
}
