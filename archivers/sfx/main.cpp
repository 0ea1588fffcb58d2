// tansu-sfx: unpacks the LZH archive appended to its own file.
//   Small   (made with -x0): extracts into the current folder; no options; never overwrites.
//   Large   (-x1): options -d DIR, -l (list), -t (test), -f (overwrite), -e (no folders), -q;
//                  asks before overwriting when run on a terminal.
//   Desktop (-jw): extracts into a folder named after the program, beside it; asks nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "LhaHeader.h"
#include "SfxExtract.h"

namespace {

void Usage(const char *self) {
    std::printf("使い方: %s [-d フォルダ] [-l] [-t] [-f] [-e] [-q]\n"
                "  -d フォルダ  解凍先 (既定: 現在のフォルダ)\n"
                "  -l  一覧を表示する   -t  検査する   -f  既存のファイルを上書きする\n"
                "  -e  フォルダ名を無視する   -q  解凍したファイル名を表示しない\n",
                self);
}

}  // namespace

int main(int argc, char **argv) {
    std::FILE *self = std::fopen("/proc/self/exe", "rb");
    if (!self) {
        std::fprintf(stderr, "自分自身を読めません\n");
        return 2;
    }
    auto first = unlha::FindFirstHeader(self);
    if (!first || *first < 16) {
        std::fprintf(stderr, "書庫が付いていません\n");
        return 2;
    }
    char variant = 'S';
    fseeko(self, static_cast<off_t>(*first - 8), SEEK_SET);
    if (std::fread(&variant, 1, 1, self) != 1) variant = 'S';

    sfx::Settings st;
    if (variant == 'L') {
        st.askOverwrite = isatty(0) && isatty(2);
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "-d" && i + 1 < argc)
                st.dest = argv[++i];
            else if (a == "-l")
                st.listOnly = true;
            else if (a == "-t")
                st.testOnly = true;
            else if (a == "-f")
                st.overwrite = true;
            else if (a == "-e")
                st.withPaths = false;
            else if (a == "-q")
                st.quiet = true;
            else {
                Usage(argv[0]);
                return a == "-h" || a == "--help" ? 0 : 2;
            }
        }
    } else if (variant == 'W') {
        char path[4096];
        ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        std::string exe = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(argv[0]);
        std::string dir = exe.substr(0, exe.rfind('/') + 1);
        std::string base = exe.substr(exe.rfind('/') + 1);
        std::size_t dot = base.rfind('.');
        if (dot != std::string::npos && dot > 0) base.resize(dot);
        st.dest = (dir.empty() ? std::string(".") : dir) + base;
        ::mkdir(st.dest.c_str(), 0777);
        std::printf("解凍先: %s\n", st.dest.c_str());
    } else if (argc > 1) {
        Usage(argv[0]);
        return 2;
    }
    int rc = sfx::ExtractAppended(self, *first, st);
    std::fclose(self);
    return rc;
}
