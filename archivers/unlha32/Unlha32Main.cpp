// unlha32 <command line>: the library's main entry from a shell. Native paths among the
// arguments are turned into DOS paths; the output text is printed as UTF-8.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/OutputBuffer.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "LhaSession.h"

namespace {

std::string Convert(const std::string &arg) {
    if (arg.empty() || arg[0] == '-') return arg;
    if (arg[0] == '@') return "@" + Convert(arg.substr(1));
    struct stat st;
    bool looksNative = arg.find('/') != std::string::npos || ::stat(arg.c_str(), &st) == 0;
    if (!looksNative) return platform::Utf8ToCp932Lossy(arg);
    std::string native = arg;
    bool folder = native.size() > 1 && native.back() == '/';
    if (native[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) native = std::string(cwd) + "/" + native;
    }
    auto dos = platform::ToDosPath(native);
    if (!dos) return platform::Utf8ToCp932Lossy(arg);
    if (folder && dos->back() != '\\') *dos += '\\';
    return *dos;
}

}  // namespace

int main(int argc, char **argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string a = Convert(argv[i]);
        if (!line.empty()) line += ' ';
        bool quote = a.find(' ') != std::string::npos || (i > 1 && a.find('\\') != std::string::npos && a[0] != '-' && a[0] != '@');
        line += quote ? "\"" + a + "\"" : a;
    }
    std::vector<char> buffer(1 << 20);
    archivers::OutputBuffer out(buffer.data(), static_cast<uint32_t>(buffer.size()));
    int rc = unlha::RunCommand(nullptr, line, out);
    std::string text = platform::Cp932ToUtf8(out.Text());
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (rc != 0 && rc != TANSU_ARC_OK_WARNING) {
        std::fprintf(stderr, "unlha32: error 0x%04X\n", rc);
        return 2;
    }
    return rc == 0 ? 0 : 1;
}
