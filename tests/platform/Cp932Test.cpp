#include "platform/Cp932.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Cp932, RoundTripKeepsTrailByte5C) {
    // 表 is 0x95 0x5C, ソ is 0x83 0x5C: the trail byte is the backslash code.
    const std::string utf8 = "表示ソフト\\ｶﾅ~";
    auto sjis = Utf8ToCp932(utf8);
    ASSERT_TRUE(sjis);
    EXPECT_EQ(*sjis, "\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67\x5C\xB6\xC5\x7E");
    EXPECT_EQ(Cp932ToUtf8(*sjis), utf8);
    EXPECT_EQ(Sjis("》"), "\x81\x74");
}

TEST(Cp932, ByteClassesAndCuts) {
    const std::string s = "a\x95\x5C"
                          "b";
    EXPECT_EQ(CharLengthAt(s, 1), 2u);
    EXPECT_TRUE(IsTrailPosition(s, 2));
    EXPECT_FALSE(IsTrailPosition(s, 3));
    EXPECT_EQ(SafeCut(s, 2), 1u);
    EXPECT_EQ(SafeCut(s, 3), 3u);
    EXPECT_EQ(SafeCut(s, 99), s.size());
    EXPECT_EQ(CharLengthAt("\x95", 0), 1u);  // lone lead byte at the end
}

TEST(Cp932, InvalidInput) {
    EXPECT_EQ(Utf8ToCp932("\xF0\x9F\x98\x80"), std::nullopt);  // emoji: no CP932 form
    EXPECT_EQ(Utf8ToCp932Lossy("a\xF0\x9F\x98\x80"
                               "b"),
              "a?b");
    EXPECT_EQ(Utf8ToCp932("\xFF"), std::nullopt);  // not UTF-8
    EXPECT_EQ(Cp932ToUtf8("a\x85\x40"
                          "b"),
              "a\xEF\xBF\xBD@b");  // unassigned lead byte
    EXPECT_EQ(Cp932ToUtf8Strict("a\x85\x40"), std::nullopt);
    EXPECT_EQ(Cp932ToUtf8("x\x95"), "x\xEF\xBF\xBD");  // cut double-byte character
}
