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
        {"-o5 -h0", "eb4eec76fd50e90b571a38eb6cc6e5aeb309675f0868d9e1fd68fec50e6a48c1"},
        {"-o5 -h1", "7cb557b6bb2ce04b217fc8e71a0932e79bbc4965584aba2796a7dc9234f9fedd"},
        {"-o5 -h2", "112e61583555fefc9e4ea8ad2075058baa09ebc9eef0f6aa3a2ec400aa7f4255"},
        {"-o6 -h0", "fff984f2898ddf0a2097cda1803b5fe84c4dc3cb6fa125872f988f9d515a923b"},
        {"-o6 -h1", "804be9d037e40234391065aa19419e8243b8f97f408ec22a58f287200c62ac02"},
        {"-o6 -h2", "6ecbd481596149c04c5eaa04ae1cc469b06476b559a4f4671ebc71b7f7b49adc"},
        {"-o7 -h0", "ec264248820a8d6bc7461437dea0c7f2ae78563e5ef2c4acb9f19fafb077a812"},
        {"-o7 -h1", "b49883dbda548bc038c61bebebd451a3488d019ff29d922df9d48e0c71b31589"},
        {"-o7 -h2", "c0b736fa9009ea26b5a1b2105e56ce46c192afaf9748ed96e00dd7c40225adcf"},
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
