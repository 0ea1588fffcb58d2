// Keeps a test binary started by hand out of the user's home: unless it runs in the
// isolated home that ctest gives every test process, HOME, XDG_CONFIG_HOME and TMPDIR
// point below TANSU_TEST_HOME before any test runs.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
struct PrivateHome {
    PrivateHome() {
        if (std::getenv("TANSU_TEST_ISOLATED")) return;  // ctest already gave this process its own home
        const std::string home = TANSU_TEST_HOME;
        const char *current = std::getenv("HOME");
        if (current && std::string(current).find("/tansu-test.") != std::string::npos) return;
        std::filesystem::create_directories(home + "/tmp");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("TMPDIR", (home + "/tmp").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
} g_privateHome;
}  // namespace

// Qt's font and platform libraries keep allocations until the process ends, and hostile
// sizes may ask for more memory than there is: neither is a fault of the code under test.
extern "C" const char *__asan_default_options() { return "detect_leaks=0:allocator_may_return_null=1"; }
