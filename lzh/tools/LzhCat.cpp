// lzhcat ARCHIVE MEMBER: writes the member, decoded by the built-in decoder's methods, to standard
// output as it decodes.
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
    // The member goes out as it decodes; what was written of a damaged one is followed by the message.
    struct Output : lzh::ByteSink {
        bool Write(const uint8_t *data, std::size_t size) override {
            return std::fwrite(data, 1, size, stdout) == size;
        }
    } output;
    const LzhStreaming x = StreamLzhMember(*archive, *member, output);
    if (!x.ok) {
        const char *why = x.result == 3   ? "damaged header or data"
                          : x.result == 1 ? "write error"
                                          : "member or method not found";
        std::fprintf(stderr, "lzhcat: %s: %s: %s\n", argv[1], argv[2], why);
        return 1;
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "lzhcat: write error\n");
        return 1;
    }
    return 0;
}
