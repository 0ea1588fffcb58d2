// The archives the library writes are fixed by its input and switches: SHA-256 of the archive
// made from generated files at every method and header level.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cstdlib>
#include <ctime>

#include "LhaTestUtil.h"

using namespace unlha_test;

namespace {

std::string Sha256(const std::string &bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

}  // namespace

TEST(WrittenBytes, ArchivesAreByteForByteAsBefore) {
    struct Case {
        const char *switches;
        const char *sha256;
    };
    // Level 1: the folder entry's attribute lives in extended header 0x40, the base byte is 0x20.
    const Case cases[] = {
        {"-o5 -h0", "93dd92e31713f955e1696e3ce62135f09f57c33719c44d91caab190f1557a36b"},
        {"-o5 -h1", "f540337ab690085d9bf4f0e909dc590839576baf3136b5650dd2dbcc1726323d"},
        {"-o5 -h2", "a2912bcef2df22a4cdef3c77174e7b9dc29b55dc8a9977c72befccdfba7157c3"},
        {"-o6 -h0", "c2794a6dd54f1c9453993d31fad918734d46f844617a7e74d64400e7fa990052"},
        {"-o6 -h1", "751b3d002840e84a6eb86aee2a196b4e77d70e1f6031d7fbcb9d3a8cc3f36a93"},
        {"-o6 -h2", "c5f9b2cc35892918121774fb27f7b7ebe6ccc8b9e4b2de8e90b241deda76e1c6"},
        {"-o7 -h0", "b425062cadc61cb595cf72bbdbffc2f7dfb49b9001f2fb98f63d5e240ba29b09"},
        {"-o7 -h1", "b99696245d312692a40480d215e7472c72504d9d685dfb74bd21d297f1332aec"},
        {"-o7 -h2", "ca31f3d2c5f9470a74a0fd607e62bec114de9e04e012c3001aeaeaaa2c9d53f1"},
        {"-o1 -h0", "0af74fdb2f4c9e80862eb43f6b0cb7c90d04d584e8cb112c4ff7dc802a25af9e"},
        {"-o1 -h1", "a98f6665f2d068061b7e3c23b8fe3fb95794e2c9030f2f4ae8d8c0fa135d9d1a"},
        {"-o1 -h2", "7cb726f3e352dccb5d9ca4bf9c1916ac7f01d0dedd86fc7304077782a1f8b07c"},
        {"-z1 -h0", "c8b40810b199bce482eb64a62333516cb342b4b05aaa4df434f6818c32de6719"},
        {"-z1 -h1", "8cd4426006c410b6c6050ed2fef77217196a9441ea73d2be19e62f56de6c58eb"},
        {"-z1 -h2", "25fb5c0e37dbb76530b728d1af66b28a79dcd55ab489ca2800dad0796ab47f30"},
    };
    ::setenv("TZ", "UTC", 1);  // level-0/1 stamps are local time
    ::tzset();
    Library lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    Scratch s;
    const fs::path src = s / "src";
    WriteFile(src / "text.txt", Text(150000, 11));
    WriteFile(src / "mixed.bin", Binary(90000, 12));
    WriteFile(src / "one", "x");
    WriteFile(src / "empty", "");
    // "表" ends in the trail byte 0x5C, which must not split the name.
    WriteFile(src / "docs" / "表.txt", Text(20000, 13) + Binary(20000, 14));
    for (const char *name : {"text.txt", "mixed.bin", "one", "empty", "docs/表.txt", "docs"})
        SetMTime(src / name, 1589000000 + 3 * static_cast<int>(std::string(name).size()));
    for (const Case &c : cases) {
        const fs::path arc = s / "out.lzh";
        fs::remove(arc);
        std::string out;
        ASSERT_EQ(lib.Run(std::string("a -x1 -r2 ") + c.switches + " \"" + Dos(arc) + "\" \"" + DosFolder(src) +
                              "\" text.txt mixed.bin one empty docs\\*.*",
                          &out),
                  0)
            << c.switches << out;
        EXPECT_EQ(Sha256(ReadFile(arc)), c.sha256) << c.switches;
    }
}
