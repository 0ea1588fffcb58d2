// lzhcat ARCHIVE MEMBER: writes the member, decoded by the built-in decoder, to standard output.
#include <cstdio>
#include <string>

#include "lzh/LzhExtract.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"

int main(int argc, char **argv)
{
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
    const LzhExtraction x = DecodeLzhMember(nullptr, *archive, *member);
    if (!x.block) {
        const char *why = x.result == 3 ? "damaged header or data" : x.result == 1 ? "cancelled" : "member or method not found";
        std::fprintf(stderr, "lzhcat: %s: %s: %s\n", argv[1], argv[2], why);
        return 1;
    }
    const std::size_t size = x.size;
    if (std::fwrite(x.block.data(), 1, size, stdout) != size || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "lzhcat: write error\n");
        return 1;
    }
    return 0;
}
