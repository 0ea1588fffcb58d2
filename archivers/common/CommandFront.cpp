#include "CommandFront.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/Cp932.h"
#include "platform/DosPath.h"

namespace archivers {

namespace {

std::string Absolute(const std::string &p) {
    if (!p.empty() && p[0] == '/') return p;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return p;
    return std::string(buf) + "/" + p;
}

bool ToDos(const std::string &native, std::string &dos) {
    auto d = platform::ToDosPath(Absolute(native));
    if (!d) return false;
    dos = *d;
    return true;
}

}  // namespace

int RunCommandFront(int argc, char **argv, bool commandWord, const char *usage,
                    const std::function<int(TansuWindow, const char *, char *, uint32_t)> &entry) {
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string line;
    int operand = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string piece;
        if (a.size() > 1 && a[0] == '-' && operand == 0) {
            piece = a;
        } else if (a.size() > 1 && a[0] == '@') {
            std::string dos;
            if (!ToDos(a.substr(1), dos)) { std::fprintf(stderr, "%s: no DOS form\n", a.c_str()); return 2; }
            piece = "@" + dos;
        } else if (commandWord && operand == 0 && line.find_first_not_of(' ') == std::string::npos) {
            piece = a;  // the command word
        } else {
            ++operand;
            struct stat st;
            bool folder = !a.empty() && (a.back() == '/' || (stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
            if (operand == 1 || (operand == 2 && folder)) {
                std::string dos;
                if (!ToDos(a, dos)) { std::fprintf(stderr, "%s: no DOS form\n", a.c_str()); return 2; }
                if (operand == 2 && dos.back() != '\\') dos += '\\';
                piece = "\"" + dos + "\"";
            } else {
                if (operand == 2) ++operand;  // no destination: names follow the archive
                auto sjis = platform::Utf8ToCp932(a);
                if (!sjis) { std::fprintf(stderr, "%s: no CP932 form\n", a.c_str()); return 2; }
                piece = "\"" + *sjis + "\"";
            }
        }
        line += (line.empty() ? "" : " ") + piece;
    }
    std::vector<char> out(16u << 20);
    int r = entry(nullptr, line.c_str(), out.data(), uint32_t(out.size()));
    std::string text = platform::Cp932ToUtf8(out.data());
    std::string plain;
    for (char c : text)
        if (c != '\r') plain.push_back(c);
    std::fputs(plain.c_str(), stdout);
    if (r != 0) std::fprintf(stderr, "error 0x%04X\n", unsigned(r));
    return r == 0 ? 0 : 1;
}

}  // namespace archivers
