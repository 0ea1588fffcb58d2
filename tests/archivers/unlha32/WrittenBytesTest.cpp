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
        {"-o5 -h0", "0c937ccee4931055e2a3e228e11daf060e950817bafd5dc95a63e767564eea49"},
        {"-o5 -h1", "77bc0584be54837e6e0786cbee7a15cb16ec0fc3673a93538cfb8b73f6147c6b"},
        {"-o5 -h2", "c9a455d5c62589ff0bfb6a20bf1405eeba7f99863e022ae85ea4c080ec0fe83a"},
        {"-o6 -h0", "765d0ed2d024b0ad2ff5fb11d1cf933628fd81a040c61df330adb60b0c45feb9"},
        {"-o6 -h1", "cddf8a3cde74dc8499440ba1cd11dee784a7038c569473b7cbeb21572e7de3e6"},
        {"-o6 -h2", "ea9934eba4133d0b1ccbafbd7ac99a3df22ca38bbbdcbfbda9fe6f651cb56566"},
        {"-o7 -h0", "94d1d08c7131b9647a179cbace81e7caaf84cf4843c698552c9bd468237e9159"},
        {"-o7 -h1", "0432151d97a16761836fa495d43d1284a86316150fd260f27a3a3e6c1e3b0305"},
        {"-o7 -h2", "7e82b1cff89c90d682182038b7f5f0d604f5aff1e9ded5384e976cff81eb8ce4"},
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
