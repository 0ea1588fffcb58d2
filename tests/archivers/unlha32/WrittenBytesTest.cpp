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
        {"-o5 -h0", "255afa12d06089de7069b415efcc03531243b833d74057bfad937ebff232dac5"},
        {"-o5 -h1", "de0149ab5ebd1fb908cc84623171030fc732e2eb21d7aa40735f358221377a5a"},
        {"-o5 -h2", "e364431d51fec221c0a355974ccd3651473b29cd0afbf7f5ee85156b08b578b5"},
        {"-o6 -h0", "92aa1c21efe0bdb5a11a347ef56e31f12b867f434004629a118ea6a0354d7d66"},
        {"-o6 -h1", "019db93b35d98430f430a9d04e72e505bac26f7ec2b7bdf328f02f3fb9d2dad9"},
        {"-o6 -h2", "3502e96f214090b7bb83e7e62e33e3dc3698d24054c19903a799d6f3cef86716"},
        {"-o7 -h0", "f799529d46499e049f93fdfc69295d5eecafcfd8533de6f5e2cdc76124af19cc"},
        {"-o7 -h1", "39be548d55ee4b362bfdefec8df233067d04c2df69a9c7fff6dcf5a9ffcaa327"},
        {"-o7 -h2", "e6825bd4572f0c8d8e66047d5d7190b6558c256b92b8c147a2affc92b1c714b6"},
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
