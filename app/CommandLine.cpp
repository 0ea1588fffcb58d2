#include "app/CommandLine.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"

#include <sys/stat.h>

namespace {

bool IsDosPath(const std::string &a) {
    return a.size() >= 2 && ((a[0] >= 'A' && a[0] <= 'Z') || (a[0] >= 'a' && a[0] <= 'z')) && a[1] == ':';
}

bool Exists(const std::string &native) {
    struct stat st {};
    return stat(native.c_str(), &st) == 0;
}

}  // namespace

StartOptions ParseCommandLine(const std::vector<std::string> &arguments) {
    StartOptions o;
    bool haveFile = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &a = arguments[i];
        if (a == "--dump-screen") {
            o.dumpScreen = true;
            continue;
        }
        if (a == "--screenshot" && i + 1 < arguments.size()) {
            o.screenshotFile = arguments[++i];
            continue;
        }
        if (a == "--quit-after-start") {
            o.quitAfterStart = true;
            continue;
        }
        if (a == "--keys" && i + 1 < arguments.size()) {
            o.keys = arguments[++i];
            continue;
        }
        bool isSwitch =
            !a.empty() && (a[0] == '-' || (a[0] == '/' && a.find('/', 1) == std::string::npos && !Exists(a)));
        if (isSwitch) {
            o.switches.push_back(a.substr(1));
            continue;
        }
        if (haveFile || a.empty()) continue;
        haveFile = true;
        // A DOS path stays as it is (CP932 from UTF-8); a native path is converted.
        o.archive = IsDosPath(a) ? platform::Sjis(a) : platform::ToDosPathLossy(a);
    }
    return o;
}
