/*
 * Tests how a member's text becomes display rows. The helper puts bytes and a name straight into
 * the buffer, and BuildLines splits them at line ends and at the RightMargin from the global
 * settings. GetLine, GetLineCount and SourceLine then answer from those rows, while ToggleMode
 * switches to hex rows of the same bytes and back without a new split.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "archive/MemberTextBuffer.h"
#include "platform/Cp932.h"
#include "settings/AppSettings.h"

namespace {

// A buffer holding given bytes, as after a load.
struct TextBuffer : MemberTextBuffer {
    // Frees the old text before the new block is set. One spare byte is allocated, so even an
    // empty text asks for a block, but m_dataSize counts the text bytes alone.
    void Fill(const std::string &bytes, const std::string &name = "docs/readme.txt") {
        FreeText();
        BeginLoad();
        m_data = MemoryBlock::Allocate(bytes.size() + 1);
        std::memcpy(m_data.data(), bytes.data(), bytes.size());
        m_dataSize = uint32_t(bytes.size());
        m_memberName = name;
        m_cancel = false;
    }
};

// For an all-blank row find_last_not_of gives npos, npos + 1 wraps to 0 and the result is empty.
std::string Trimmed(const std::string &s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

class MemberTextBufferTest : public ::testing::Test {
protected:
    // The settings are global and a test may leave RightMargin at 3, so each test starts by
    // setting them again.
    void SetUp() override {
        AppSettings::Global().RightMargin = 20;
        AppSettings::Global().TabColumn = 4;
    }
};

}  // namespace

TEST_F(MemberTextBufferTest, TextLinesWithTheirFacts) {
    TextBuffer b;
    // The literal is broken after \x07 because \x07d would be read as the single byte 0x7D. The
    // control byte takes two cells, so five bytes give length 6.
    b.Fill(std::string("abc\x07"
                       "d\r\n\tx\r\n\x1A",
                       12));
    ASSERT_TRUE(b.BuildLines());
    ASSERT_EQ(b.GetLineCount(), 3);
    const textlines::TextRow *row = b.GetLine(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->cells.size(), 23u);  // RightMargin + 3
    EXPECT_EQ(Trimmed(row->cells), "abc^Gd");
    EXPECT_EQ(row->length, 6);
    EXPECT_EQ(row->breakCell, 7);
    EXPECT_FALSE(row->hasTab);
    row = b.GetLine(1);
    EXPECT_TRUE(row->hasTab);
    EXPECT_EQ(Trimmed(row->cells), "\tx");
    row = b.GetLine(2);
    EXPECT_EQ(row->eofCell, 0);
    EXPECT_EQ(b.GetLine(3), nullptr);
    EXPECT_EQ(b.SourceLine(2), 3);

    // Hex rows: every row of the data, the lines stay built.
    EXPECT_FALSE(b.ToggleMode());
    EXPECT_EQ(b.GetLineCount(), 1);
    EXPECT_EQ(b.GetLine(0)->cells.substr(0, 22), "00000000  61 62 63 07 ");
    EXPECT_EQ(b.GetLine(0)->cells.size(), 80u);
    EXPECT_TRUE(b.ToggleMode());
    EXPECT_EQ(b.GetLineCount(), 3);

    // A margin change re-splits.
    AppSettings::Global().RightMargin = 3;
    ASSERT_TRUE(b.BuildLines());
    EXPECT_EQ(Trimmed(b.GetLine(0)->cells), "abc");
    EXPECT_EQ(Trimmed(b.GetLine(1)->cells), "^Gd");
    EXPECT_EQ(b.SourceLine(1), 1);

    b.FreeText();
    EXPECT_EQ(b.GetLineCount(), 0);
    EXPECT_EQ(b.GetLine(0), nullptr);
}

TEST_F(MemberTextBufferTest, EveryLineOfALongMember) {
    std::string text;
    char line[32];
    for (int i = 0; i < 200000; ++i) {
        std::snprintf(line, sizeof line, "line %06d\r\n", i);
        text += line;
    }
    TextBuffer b;
    b.Fill(text);
    // The count grows in steps of 20 while splitting (the view redraws its status each time).
    std::vector<int> published;
    b.m_progressHook = [&] { published.push_back(b.GetLineCount()); };
    ASSERT_TRUE(b.BuildLines());
    EXPECT_EQ(b.GetLineCount(), 200000);
    EXPECT_EQ(Trimmed(b.GetLine(199999)->cells), "line 199999");
    EXPECT_EQ(b.SourceLine(199999), 200000);
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.front(), 20);
    EXPECT_EQ(published.back(), 199980);

    // Cancelling from the progress stops the split.
    b.m_progressHook = [&] {
        if (b.GetLineCount() >= 1000) b.CancelLoad();
    };
    EXPECT_FALSE(b.BuildLines());
}

TEST_F(MemberTextBufferTest, ShortTitles) {
    // A name over 13 bytes is cut to 11 plus two dots. Here the kanji is bytes 11 and 12, so 12
    // are kept rather than half a character.
    const std::string kanji = platform::Sjis("漢");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"docs/readme_first_of_all.txt", "readme_firs.."},
        {"docs\\sub\\abcdefghi.txt", "abcdefghi.txt"},                       // 13 bytes stay whole
        {"a/b\\c/abcdefghij" + kanji + "xyz", "abcdefghij" + kanji + ".."},  // 12 bytes before ".."
        {
            "plain_name_longer.txt",
            "plain_name_..",
        },
        {"dir\\" + platform::Sjis("表示") + "\\x.txt", "x.txt"},
    };
    for (const auto &[name, title] : cases) {
        TextBuffer b;
        b.Fill("x", name);
        EXPECT_EQ(b.GetShortTitle(), title) << name;
    }
}
