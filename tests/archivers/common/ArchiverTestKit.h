// Helpers for the archiver library tests: temporary folders, peer tools, tree comparison, the
// libraries loaded as the program loads them, commands run through a library's command core.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/ErrorCodes.h"
#include "common/OutputBuffer.h"
#include "platform/ArchiverApi.h"
#include "platform/DosPath.h"

namespace testkit {

namespace fs = std::filesystem;

// A fresh folder under $TMPDIR, removed at the end of the test.
class TempDir {
public:
    TempDir() {
        const char *t = getenv("TMPDIR");
        std::string templ = std::string(t && *t ? t : "/tmp") + "/arcXXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        m_path = mkdtemp(buf.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto &e : fs::recursive_directory_iterator(m_path, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const std::string &Path() const { return m_path; }
    std::string Sub(const std::string &name) const {
        fs::create_directories(m_path + "/" + name);
        return m_path + "/" + name;
    }

private:
    std::string m_path;
};

inline std::string Dos(const std::string &native) {
    auto d = platform::ToDosPath(native);
    return d ? *d : std::string();
}
inline std::string DosFolder(const std::string &native) { return Dos(native) + "\\"; }

inline std::string ReadBytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
inline void WriteBytes(const std::string &path, const std::string &data) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
}

// Runs a shell command; returns its standard output.
inline std::string Shell(const std::string &command, int *status = nullptr) {
    std::string out;
    FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = st;
    return out;
}
inline std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Regular files below root, relative path -> content.
inline std::map<std::string, std::string> Tree(const std::string &root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto &e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadBytes(e.path().string());
    return files;
}

// f() run with files limited to `bytes` (a write past the limit fails as on a full disk, since
// SIGXFSZ is ignored meanwhile); the limit and the signal are restored afterwards.
template <typename F>
auto WithFileSizeLimit(rlim_t bytes, F f) {
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto result = f();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    return result;
}

// Every entry below root, sorted: path, mode, and for a file its time and a hash of its content,
// for a link its text; two trees with the same snapshot hold the same things.
inline std::vector<std::string> Snapshot(const std::string &root) {
    std::vector<std::string> v;
    for (auto &e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string line = fs::relative(e.path(), root).string() + " " + std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode))
            line += " " + std::to_string(st.st_mtime) + " " +
                    std::to_string(std::hash<std::string>()(ReadBytes(e.path().string())));
        if (S_ISLNK(st.st_mode)) line += " -> " + fs::read_symlink(e.path()).string();
        v.push_back(line);
    }
    std::sort(v.begin(), v.end());
    return v;
}

// One record of `7zz l -slt`.
// What an extraction or test left: its result, its text and the destination's tree (Snapshot).
struct RunOutcome {
    int rc;
    std::string text;
    std::vector<std::string> tree;
};

// run(threads) with members on 2 and on 4 workers gives what it gives on the calling thread alone
// ("0"), which is returned.
inline RunOutcome ExpectSameOnWorkers(const std::string &what, const std::function<RunOutcome(const char *)> &run) {
    const RunOutcome one = run("0");
    for (const char *threads : {"2", "4"}) {
        const RunOutcome many = run(threads);
        EXPECT_EQ(many.rc, one.rc) << what << " on " << threads;
        EXPECT_EQ(many.text, one.text) << what << " on " << threads;
        EXPECT_EQ(many.tree, one.tree) << what << " on " << threads;
    }
    return one;
}

// Files of the pipeline tests' members a/f103.txt and b/f110.txt standing in dest, older than them.
inline void PlaceOlderFiles(const std::string &dest) {
    auto place = [&](const std::string &rel, const std::string &data) {
        WriteBytes(dest + "/" + rel, data);
        struct timespec t[2] = {{1400000000, 0}, {1400000000, 0}};
        ::utimensat(AT_FDCWD, (dest + "/" + rel).c_str(), t, 0);
    };
    place("a/f103.txt", "mine");
    place("b/f110.txt", "mine too");
}

struct PeerMember {
    std::string path, modified, crc, method;
    uint64_t size = 0, packed = 0;
    bool folder = false;
};
inline std::vector<PeerMember> PeerList(const std::string &archive) {
    std::vector<PeerMember> members;
    std::istringstream in(Shell("7zz l -slt " + Quote(archive)));
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        if (line == "----------") {
            body = true;
            continue;
        }
        if (!body) continue;
        auto eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 3);
        if (key == "Path") {
            members.emplace_back();
            members.back().path = value;
        }
        if (members.empty()) continue;
        PeerMember &m = members.back();
        if (key == "Size")
            m.size = std::stoull(value.empty() ? "0" : value);
        else if (key == "Packed Size")
            m.packed = std::stoull(value.empty() ? "0" : value);
        else if (key == "Modified")
            m.modified = value.substr(0, 19);
        else if (key == "CRC")
            m.crc = value;
        else if (key == "Method")
            m.method = value;
        else if (key == "Folder")
            m.folder = value == "+";
        else if (key == "Attributes" && !value.empty() && value[0] == 'D')
            m.folder = true;
    }
    return members;
}

// An archiver library loaded from the program's folder.
class Library {
public:
    explicit Library(const std::string &file) {
        m_handle = dlopen((std::string(TANSU_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Library() {
        if (m_handle) dlclose(m_handle);
    }
    bool Loaded() const { return m_handle != nullptr; }
    template <class F>
    F Get(const std::string &name) const {
        return reinterpret_cast<F>(dlsym(m_handle, name.c_str()));
    }

private:
    void *m_handle = nullptr;
};

// Flips bits, cuts the tail or overwrites a run: one seeded mutation of an archive.
inline std::string Mutate(std::string data, std::mt19937 &rng) {
    if (data.empty()) return data;
    std::uniform_int_distribution<std::size_t> pos(0, data.size() - 1);
    switch (rng() % 4) {
    case 0: data.resize(pos(rng)); break;
    case 1:
        for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i) data[pos(rng)] ^= char(1u << (rng() % 8));
        break;
    case 2: {
        std::size_t p = pos(rng);
        for (std::size_t i = p; i < std::min(data.size(), p + 16); ++i) data[i] = char(rng());
    } break;
    default:
        data[pos(rng)] = char(0xFF);
        data[pos(rng)] = 0;
        break;
    }
    return data;
}

// The names a library exports, for a prefix such as "UNZIP".
inline std::vector<std::string> ExportNames(const std::string &prefix) {
    std::vector<std::string> names;
    for (const char *suffix : {"", "GetVersion", "GetRunning", "GetBackGroundMode", "SetBackGroundMode",
                               "SetCursorMode", "CheckArchive", "OpenArchive", "CloseArchive", "FindFirst", "FindNext"})
        names.push_back(prefix + suffix);
    return names;
}

struct CommandResult {
    int code;
    std::string text;
};
using CommandCore = int (*)(TansuWindow owner, std::string_view command, archivers::OutputBuffer &out);

// Runs a command through a library's command core (same process, same message-box handler).
inline CommandResult RunCore(CommandCore core, const std::string &command) {
    std::vector<char> buf(1 << 20);
    archivers::OutputBuffer out(buf.data(), uint32_t(buf.size()));
    int r = core(nullptr, command, out);
    return {r, std::string(buf.data())};
}

// Runs command on "archive" "dest\" and names (appended as given), expecting the code; returns the
// output text.
inline std::string ExtractWith(CommandCore core, const std::string &command, const std::string &archive,
                               const std::string &dest, const std::string &names, int expected) {
    auto r = RunCore(core, command + " \"" + Dos(archive) + "\" \"" + DosFolder(dest) + "\"" + names);
    EXPECT_EQ(r.code, expected) << r.text;
    return r.text;
}

// Writes seeded mutations of the sources (in turn) to path and calls run after each, for
// TANSU_FUZZ_SECONDS (lengthens the run by hand) or else 3 seconds and at most 400 runs.
// Returns the number of runs.
template <class Run>
int FuzzRuns(const std::vector<std::string> &sources, std::mt19937 &rng, const std::string &path, Run run) {
    const char *env = getenv("TANSU_FUZZ_SECONDS");
    int seconds = env ? atoi(env) : 3;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int runs = 0;
    while (std::chrono::steady_clock::now() < until && (env || runs < 400)) {
        WriteBytes(path, Mutate(sources[runs % sources.size()], rng));
        run();
        ++runs;
    }
    return runs;
}

}  // namespace testkit
