// Loads the dialog module on first need.  Without Qt's widgets in the process there can be no
// QApplication, so nothing is loaded and every question takes its answer without a window.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "common/DialogParts.h"

namespace archivers {

namespace {

constexpr const char *kModuleName = "TansuArchiverDialogs.so";
constexpr const char *kQtWidgets = "libQt6Widgets.so.6";

// The folder of the library or program this code was linked into.
std::string OwnFolder() {
    Dl_info info{};
    std::string path;
    if (dladdr(reinterpret_cast<void *>(&OwnFolder), &info) && info.dli_fname) path = info.dli_fname;
    if (path.find('/') == std::string::npos) {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return {};
        path.assign(buf, std::size_t(n));
    }
    return path.substr(0, path.rfind('/') + 1);
}

const DialogParts *LoadParts() {
    std::string folder = OwnFolder();
    if (folder.empty()) return nullptr;
    void *module = dlopen((folder + kModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    auto entry = reinterpret_cast<const DialogParts *(*)()>(dlsym(module, "TansuArchiverDialogParts"));
    return entry ? entry() : nullptr;
}

// The module when Qt's widgets are loaded and a QApplication runs; nullptr otherwise.
const DialogParts *Parts() {
    void *widgets = dlopen(kQtWidgets, RTLD_LAZY | RTLD_NOLOAD);
    if (!widgets) return nullptr;
    dlclose(widgets);
    static std::once_flag once;
    static const DialogParts *parts = nullptr;
    std::call_once(once, [] { parts = LoadParts(); });
    return parts && parts->available() ? parts : nullptr;
}

}  // namespace

bool QtDialogsAvailable() { return Parts() != nullptr; }

OverwriteAnswer QtAskOverwrite(TansuWindow owner, std::string_view text, bool offerNewName) {
    const DialogParts *p = Parts();
    return p ? p->askOverwrite(owner, text, offerNewName) : OverwriteAnswer::Cancel;
}

std::optional<std::string> QtAskNewName(TansuWindow owner, std::string_view currentName) {
    const DialogParts *p = Parts();
    return p ? p->askNewName(owner, currentName) : std::nullopt;
}

bool QtConfirm(TansuWindow owner, std::string_view question) {
    const DialogParts *p = Parts();
    return p && p->confirm(owner, question);
}

std::unique_ptr<ProgressView> CreateQtProgressView(TansuWindow owner, std::string_view title) {
    const DialogParts *p = Parts();
    return p ? p->createProgressView(owner, title) : nullptr;
}

}  // namespace archivers
