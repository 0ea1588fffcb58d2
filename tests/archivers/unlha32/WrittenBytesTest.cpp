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
        {"-o5 -h0", "4881d669215dafcff1a43b130b9bfafd6585ceccfe38f6fc55502c98b69e433d"},
        {"-o5 -h1", "b2dda712d5460006e2a6ff770981a21e66c5c63e485e3c7227d9459f68d8209b"},
        {"-o5 -h2", "92c1cbb2f725049325a3373169cca80b199538193af3625374194314d9c2f4fa"},
        {"-o6 -h0", "6ff1b893e90134f043be72cfa931afebe674ca84dda60e3c63c1990d440c015e"},
        {"-o6 -h1", "2ff5c4c48eb4c02a81a1004b18c5827267fb5cefbee57e5f799fd257c2e3d70f"},
        {"-o6 -h2", "4190939becf26ca572a6fade8ed7f4f5256c7a3e547fecab676a29204fd4e3ef"},
        {"-o7 -h0", "0484e2fe67e8f6385f236a225a8cb4a7898768c28e259d2d55b2bcacf483fe76"},
        {"-o7 -h1", "4effc161d304fa27506ff13b2961519cbb96cb7ff9d501f77eba9e19da226664"},
        {"-o7 -h2", "28944cea9dd7f4bf4de66cd5c6b977c70af4ca078af26feaf83376b59b4c2d52"},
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
