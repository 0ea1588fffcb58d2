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
    const Case cases[] = {
        {"-o5 -h0", "93dd92e31713f955e1696e3ce62135f09f57c33719c44d91caab190f1557a36b"},
        {"-o5 -h1", "aff092e945c354d80c7a9d4e17d3a4c0cf6122371fff839d1b8fd5fcd02a9d64"},
        {"-o5 -h2", "a2912bcef2df22a4cdef3c77174e7b9dc29b55dc8a9977c72befccdfba7157c3"},
        {"-o6 -h0", "c2794a6dd54f1c9453993d31fad918734d46f844617a7e74d64400e7fa990052"},
        {"-o6 -h1", "826ce89412f1f5e663eabfe5adfd333a1a44e96916cbe755c163c9d2fd41daa1"},
        {"-o6 -h2", "c5f9b2cc35892918121774fb27f7b7ebe6ccc8b9e4b2de8e90b241deda76e1c6"},
        {"-o7 -h0", "b425062cadc61cb595cf72bbdbffc2f7dfb49b9001f2fb98f63d5e240ba29b09"},
        {"-o7 -h1", "a00e8d398d4d8a243585464c7614f341cd0defc47209a9ca6eb503d03e1308d6"},
        {"-o7 -h2", "ca31f3d2c5f9470a74a0fd607e62bec114de9e04e012c3001aeaeaaa2c9d53f1"},
        {"-o1 -h0", "0af74fdb2f4c9e80862eb43f6b0cb7c90d04d584e8cb112c4ff7dc802a25af9e"},
        {"-o1 -h1", "7b3d9ec7b5874e1d205fd8c301e4cbaa197d588c7f013d14797531e471d65242"},
        {"-o1 -h2", "7cb726f3e352dccb5d9ca4bf9c1916ac7f01d0dedd86fc7304077782a1f8b07c"},
        {"-z1 -h0", "c8b40810b199bce482eb64a62333516cb342b4b05aaa4df434f6818c32de6719"},
        {"-z1 -h1", "b246af473c8f54abdee2e06e3a70133514f7ed901ac336551e6e5ec13c941451"},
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
