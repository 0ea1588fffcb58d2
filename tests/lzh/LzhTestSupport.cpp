#include "LzhTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/DosPath.h"

namespace fs = std::filesystem;

namespace lzhtest {

std::string TempFolder() {
    static const std::string folder = [] {
        const char *tmp = std::getenv("TMPDIR");
        const std::string f = std::string(tmp && *tmp ? tmp : "/tmp") + "/test_lzh.v1";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

std::string FreshFolder(const std::string &name) {
    const std::string folder = TempFolder() + "/" + name + "." + std::to_string(getpid());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string Dos(const std::string &nativePath) {
    auto dos = platform::ToDosPath(nativePath);
    EXPECT_TRUE(dos.has_value()) << nativePath;
    return dos.value_or("");
}

// Peer-made fixtures are the same in every run: they are kept in the build tree, written
// under a private name and renamed into place, so that parallel tests can share them.
static std::string FixtureCache() {
    static const std::string folder = [] {
        const std::string f = std::string(TANSU_BIN_DIR) + "/../test-fixtures/lzh.v1";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

Bytes ReadFile(const std::string &nativePath) {
    std::ifstream in(nativePath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &nativePath, const Bytes &data) {
    fs::create_directories(fs::path(nativePath).parent_path());
    std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

void WriteFile(const std::string &nativePath, const std::string &text) {
    WriteFile(nativePath, Bytes(text.begin(), text.end()));
}

int Shell(const std::string &shellCommand) {
    const int status = std::system(shellCommand.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes SampleText(std::size_t size, uint32_t seed) {
    static const char *words[] = {"archive",      "member",           "header", "level", "the",   "of", "and",  "data",
                                  "\xB1\xB2\xB3", "\x93\xFA\x96\x7B", "decode", "table", "12345", "\t", "block"};
    Bytes out;
    uint32_t x = seed;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        const char *w = words[(x >> 16) % (sizeof words / sizeof *words)];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        out.push_back(((x >> 8) & 15) == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

Bytes SampleBinary(std::size_t size, uint32_t seed) {
    Bytes out(size);
    uint32_t x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // Runs, repeats from far back and noise, so that long and short matches occur.
        const unsigned kind = (x >> 28) & 3;
        if (kind == 0 && i > 20000)
            out[i] = out[i - 20000 + ((x >> 8) & 7)];
        else if (kind == 1 && i > 0)
            out[i] = out[i - 1];
        else
            out[i] = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

const SampleTree &Samples() {
    static const SampleTree tree = [] {
        SampleTree t;
        t.folder = FixtureCache() + "/samples";
        t.names = {"text.txt", "binary.bin", "empty.dat", "dir/sub/small.txt", std::string(110, 'n') + ".txt"};
        if (!fs::exists(t.folder + "/.done")) {
            const std::string build = t.folder + ".build." + std::to_string(getpid());
            fs::remove_all(build);
            WriteFile(build + "/" + t.names[0], SampleText(150000));
            WriteFile(build + "/" + t.names[1], SampleBinary(120000));
            WriteFile(build + "/" + t.names[2], Bytes{});
            WriteFile(build + "/" + t.names[3], std::string("small file\r\n"));
            WriteFile(build + "/" + t.names[4], SampleText(3000, 7));
            WriteFile(build + "/.done", Bytes{});
            std::error_code ec;
            fs::rename(build, t.folder, ec);
            if (ec) fs::remove_all(build);
        }
        return t;
    }();
    return tree;
}

std::vector<std::string> PeerNames(int level) {
    std::vector<std::string> names = Samples().names;
    if (level == 0) names.pop_back();
    return names;
}

std::string PeerArchive(int level, const std::string &method) {
    const SampleTree &t = Samples();
    const std::string name = FixtureCache() + "/peer" + std::to_string(level) + method + ".lzh";
    if (fs::exists(name)) return name;
    const std::string part = name + "." + std::to_string(getpid());
    std::string command = "cd '" + t.folder + "' && lha a" + std::to_string(level) + method + "q '" + part + "'";
    for (const auto &n : PeerNames(level)) command += " '" + n + "'";
    command += " >/dev/null 2>&1";
    EXPECT_EQ(Shell(command), 0) << command;
    std::error_code ec;
    fs::rename(part, name, ec);
    if (ec) fs::remove(part);
    return name;
}

const std::vector<std::string> &SmallPeerNames() {
    static const std::vector<std::string> names = {"t.txt", "b.bin", "d/s.txt"};
    return names;
}

std::string SmallPeerArchive(int level, const std::string &method) {
    const std::string folder = FixtureCache() + "/small";
    if (!fs::exists(folder + "/.done")) {
        const std::string build = folder + ".build." + std::to_string(getpid());
        fs::remove_all(build);
        WriteFile(build + "/t.txt", SampleText(6000, 21));
        WriteFile(build + "/b.bin", SampleBinary(6000, 22));
        WriteFile(build + "/d/s.txt", SampleText(500, 23));
        WriteFile(build + "/.done", Bytes{});
        std::error_code ec;
        fs::rename(build, folder, ec);
        if (ec) fs::remove_all(build);
    }
    const std::string name = FixtureCache() + "/small" + std::to_string(level) + method + ".lzh";
    if (fs::exists(name)) return name;
    const std::string part = name + "." + std::to_string(getpid());
    EXPECT_EQ(Shell("cd '" + folder + "' && lha a" + std::to_string(level) + method + "q '" + part +
                    "' t.txt b.bin d/s.txt >/dev/null 2>&1"),
              0);
    std::error_code ec;
    fs::rename(part, name, ec);
    if (ec) fs::remove(part);
    return name;
}

Bytes PeerExtract(const std::string &archive, const std::string &member) {
    const std::string folder = FreshFolder("peer-extract");
    EXPECT_EQ(Shell("lhasa -xqfw='" + folder + "' '" + archive + "' >/dev/null 2>&1"), 0);
    Bytes data = ReadFile(folder + "/" + member);
    fs::remove_all(folder);
    return data;
}

bool PeersAccept(const std::string &archive) {
    const int lhasa = Shell("lhasa -tq '" + archive + "' >/dev/null 2>&1");
    const int seven = Shell("7zz t '" + archive + "' >/dev/null 2>&1");
    EXPECT_EQ(lhasa, 0) << "lhasa t " << archive;
    EXPECT_EQ(seven, 0) << "7zz t " << archive;
    return lhasa == 0 && seven == 0;
}

uint16_t Crc16(const uint8_t *data, std::size_t length) {
    unsigned crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return static_cast<uint16_t>(crc);
}

uint16_t Get16(const Bytes &b, std::size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
uint32_t Get32(const Bytes &b, std::size_t at) { return Get16(b, at) | uint32_t{Get16(b, at + 2)} << 16; }

}  // namespace lzhtest
