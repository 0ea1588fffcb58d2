// Helpers of the Unlha32 tests: scratch folders, files, the loaded library, peer tools.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ArchiverApi.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"

namespace unlha_test {

namespace fs = std::filesystem;

// Gives an empty string when the path has no DOS form.
inline std::string Dos(const fs::path &p) {
    auto d = platform::ToDosPath(p.string());
    return d ? *d : std::string();
}
inline std::string DosFolder(const fs::path &p) { return Dos(p) + "\\"; }

// Owns a new folder below TMPDIR, or /tmp, and deletes it with everything in it at the end. Keep
// one object per folder: a copy would share root and delete it early.
struct Scratch {
    fs::path root;
    Scratch() {
        const char *tmp = std::getenv("TMPDIR");
        // mkdtemp writes the final name over the X's, so the pattern must be a writable string.
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/unlha-XXXXXX";
        root = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ec;
        // Tests leave read-only entries behind, and a folder without write permission cannot be
        // emptied. Errors go to ec, so the destructor does not throw.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto &e : fs::recursive_directory_iterator(root, ec))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    fs::path operator/(const std::string &s) const { return root / s; }
};

inline void WriteFile(const fs::path &p, const std::string &data) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the data is written out before
    // the next command runs.
    std::ofstream(p, std::ios::binary) << data;
}
// A missing file reads as an empty string, so check existence separately where that matters.
inline std::string ReadFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// Repeated words that compress well. The same n and seed give the same text, cut at n even inside
// a word.
inline std::string Text(std::size_t n, unsigned seed = 1) {
    static const char *words[] = {"lorem ", "ipsum ", "archive ", "member ", "\n", "data ", "text "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += words[rng() % 7];
    s.resize(n);
    return s;
}
inline std::string Binary(std::size_t n, unsigned seed = 2) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    // About one byte in seven is arbitrary and the rest are A to D, so the data shrinks, but less
    // than text does.
    for (auto &c : s) c = static_cast<char>(rng() % 7 == 0 ? rng() : 'A' + rng() % 4);
    return s;
}

// Runs a shell command; returns its exit status and puts stdout+stderr in out.
inline int Shell(const std::string &cmd, std::string *out = nullptr) {
    std::string full = cmd + " 2>&1";
    FILE *p = ::popen(full.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::string text;
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int st = ::pclose(p);
    if (out) *out = text;
    // A command ended by a signal gives -1, as does a failed popen.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
inline bool HaveTool(const std::string &name) { return Shell("command -v " + name + " >/dev/null") == 0; }

// Unlha32.so loaded from the program folder.
class Library {
public:
    Library() {
        m_handle = ::dlopen(TANSU_BIN_DIR "/Unlha32.so", RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) return;
        // m_run stays null when the file or the symbol is not found. Loaded tells the caller, and
        // Run needs it to be true.
        m_run = reinterpret_cast<TansuCommandFn>(::dlsym(m_handle, "Unlha"));
    }
    ~Library() {
        // Function pointers taken with Get are invalid from here on.
        if (m_handle) ::dlclose(m_handle);
    }
    bool Loaded() const { return m_run != nullptr; }
    template <typename F>
    F Get(const char *name) const {
        // F must match the exported function exactly, as nothing checks the cast.
        return reinterpret_cast<F>(::dlsym(m_handle, name));
    }
    // Runs a command line given in UTF-8; output converted back to UTF-8.
    int Run(const std::string &utf8, std::string *output = nullptr) {
        // Zero-filled, so a command that writes nothing reads as empty output.
        std::vector<char> buf(65536, '\0');
        int rc = m_run(nullptr, platform::Sjis(utf8).c_str(), buf.data(), static_cast<uint32_t>(buf.size()));
        if (output) *output = platform::Cp932ToUtf8(buf.data());
        return rc;
    }

private:
    void *m_handle = nullptr;
    TansuCommandFn m_run = nullptr;
};

inline int64_t MTime(const fs::path &p) {
    struct stat st;
    // -1 stands for a path that cannot be examined.
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}
inline void SetMTime(const fs::path &p, int64_t t) {
    struct timespec ts[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

// Every regular file below root, relative path -> content.
inline std::vector<std::pair<std::string, std::string>> Tree(const fs::path &root) {
    std::vector<std::pair<std::string, std::string>> v;
    // Folders do not appear, so an empty folder makes no difference to a comparison.
    for (auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) v.emplace_back(fs::relative(e.path(), root).string(), ReadFile(e.path()));
    // Directory order is arbitrary; sorting lets two trees be compared with ==.
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace unlha_test
