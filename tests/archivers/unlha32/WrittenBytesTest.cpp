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
        {"-o5 -h0", "c5779395480c713fa633244c6d07a4b4618f19de8d7ebbd1e79b4679ba10f840"},
        {"-o5 -h1", "b7f1300b493c3f4de81395527051274795297e3357e35c14f7f46109b3c5b06f"},
        {"-o5 -h2", "2c6bf9319a13a14f30bc5834b239e16fd1e82a6f910423fb38abacd407118547"},
        {"-o6 -h0", "ba265550300cbe03366c9d3f9d4ba1f17729d2044f410c8e53147043a137d789"},
        {"-o6 -h1", "87374697285571ef5b84c8dbdf09f5533050f2ab043be2b2d04830ff4a5fe6bb"},
        {"-o6 -h2", "95b3959b4532a92cc623039b1e8b4941c182a1472ad7380d94d7a4e42c416643"},
        {"-o7 -h0", "af8edd0a256f9c5ac439182a0575809164760bd9b2b28fd640844b0b68c00b37"},
        {"-o7 -h1", "1e79a8f77b67239e56d653d05cf3f8682e8fcf1fbca2f84d84dc882576935844"},
        {"-o7 -h2", "c923312542528edc766c6c13e13b4b90ab3f8aa5c7fb5c88b344506096df6bac"},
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
