#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "common/MemberFile.h"
#include "common/OutputBuffer.h"
#include "common/Overwrite.h"
#include "common/Running.h"
#include "common/TextPool.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

using namespace archivers;

TEST(OutputBuffer, TerminatesAndNeverSplitsDoubleByte) {
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    OutputBuffer out(buf, sizeof buf);
    out.Append("abc");
    EXPECT_STREQ(buf, "abc");
    out.Append("d\x82\xA0\x82\xA1");  // room for 4 bytes + NUL: the second kana would be split
    EXPECT_TRUE(out.Overflowed());
    EXPECT_STREQ(buf, "abcd\x82\xA0");
    out.Append("z");
    EXPECT_STREQ(buf, "abcd\x82\xA0");
    EXPECT_EQ(out.Text(), "abcd\x82\xA0\x82\xA1z");

    OutputBuffer none(nullptr, 100);
    none.Append("text");
    EXPECT_FALSE(none.Overflowed());
}

TEST(OutputBuffer, FillWholeLeavesNoTerminatorWhenCut) {
    char buf[6] = {};
    OutputBuffer out(buf, sizeof buf);
    out.SetFillWhole(true);
    out.Append("abc");
    out.Append("defgh");
    EXPECT_TRUE(out.Overflowed());
    EXPECT_EQ(std::string(buf, 6), "abcdef");
}

// Every text stays where the pool put it while more blocks fill, long ones in blocks of their own,
// also after the pool is moved.
TEST(TextPool, ViewsStayValidAcrossBlocksAndMoves) {
    TextPool pool;
    std::vector<std::string> texts;
    std::vector<std::string_view> views;
    for (int i = 0; i < 5000; ++i) {
        texts.push_back(i == 2500 ? std::string(40000, 'L') : std::string(std::size_t(i % 97), char('a' + i % 26)));
        views.push_back(pool.Add(texts.back()));
    }
    TextPool moved = std::move(pool);
    moved.Add(std::string(70000, 'M'));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(views[i], texts[i]) << i;
        ASSERT_NE(views[i].data(), nullptr);
    }
}

TEST(RunningGuard, NestedCallIsRefused) {
    LibraryState state;
    EXPECT_FALSE(state.running.IsRunning());
    {
        RunningGuard outer(state.running);
        EXPECT_TRUE(outer.Acquired());
        EXPECT_TRUE(state.running.IsRunning());
        RunningGuard inner(state.running);
        EXPECT_FALSE(inner.Acquired());
    }
    EXPECT_FALSE(state.running.IsRunning());
}

class MemberFileTest : public ::testing::Test {
protected:
    std::string dest = platform::GetTempPath() + "dest" + std::to_string(getpid());
    void SetUp() override { ASSERT_TRUE(CreateFolders(dest, "")); }
    static std::string Read(const std::string &path) {
        platform::UniqueFile f(platform::OpenFile(path, "rb"));
        if (!f) return "<missing>";
        std::string s;
        char b[256];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, f.get())) > 0) s.append(b, n);
        return s;
    }
    static void Put(const std::string &path, const char *text) {
        platform::UniqueFile f(platform::OpenFile(path, "wb"));
        std::fputs(text, f.get());
    }
};

TEST_F(MemberFileTest, CommitPutsFileInPlaceWithTimeAndDiscardKeepsOld) {
    ASSERT_TRUE(CreateFolders(dest, "a\\b"));
    std::string target = JoinDosPath(dest, "a\\b\\f.txt");
    Put(target, "old");
    {
        MemberFile f;
        ASSERT_TRUE(f.Open(target));
        f.Write("broken", 6);
        // destroyed without Commit: the old file survives, no temporary is left
    }
    EXPECT_EQ(Read(target), "old");
    MemberFile f;
    ASSERT_TRUE(f.Open(target));
    ASSERT_TRUE(f.Write("new", 3));
    uint16_t date = (44 << 9) | (5 << 5) | 6, time = (12 << 11) | (34 << 5) | 28;
    ASSERT_TRUE(f.Commit(date, time, 0, false));
    EXPECT_EQ(Read(target), "new");
    platform::FileTimes t;
    ASSERT_TRUE(platform::GetFileTimes(target, t));
    EXPECT_EQ(t.lastWrite, platform::DosDateTimeToUnix(date, time));
    platform::FileFinder finder;
    platform::FindData fd;
    int count = 0;
    if (finder.First(JoinDosPath(dest, "a\\b\\*"), fd)) do {
            if (fd.name != "." && fd.name != "..") ++count;
        } while (finder.Next(fd));
    EXPECT_EQ(count, 1);
}

TEST_F(MemberFileTest, CreateFoldersRefusesFileInTheWay) {
    Put(JoinDosPath(dest, "file"), "x");
    EXPECT_FALSE(CreateFolders(dest, "file\\sub"));
}

TEST_F(MemberFileTest, OverwritePolicyModesAndQuestions) {
    std::string target = JoinDosPath(dest, "exists.txt");
    Put(target, "x");
    int64_t now = platform::DosDateTimeToUnix((50 << 9) | (1 << 5) | 1, 0);
    std::string note;
    std::string t = target;
    EXPECT_EQ(OverwritePolicy(nullptr, {OverwriteMode::Always}).Decide(t, now, note), OverwritePolicy::Action::Write);
    EXPECT_EQ(OverwritePolicy(nullptr, {OverwriteMode::Never}).Decide(t, now, note), OverwritePolicy::Action::Skip);
    EXPECT_FALSE(note.empty());
    std::string fresh = JoinDosPath(dest, "new.txt");
    EXPECT_EQ(OverwritePolicy(nullptr, {OverwriteMode::Never}).Decide(fresh, now, note),
              OverwritePolicy::Action::Write);
    // Only newer: the file written just now is newer than a 1980 member.
    OverwriteRules newer{OverwriteMode::Always, true};
    EXPECT_EQ(OverwritePolicy(nullptr, newer).Decide(t, platform::DosDateTimeToUnix((1 << 5) | 1, 0), note),
              OverwritePolicy::Action::Skip);
    {
        platform::ScriptedAnswerer answers;  // no answer: the default button declines
        EXPECT_EQ(OverwritePolicy(nullptr, {}).Decide(t, now, note), OverwritePolicy::Action::Skip);
        answers.Answer(platform::IDYES);
        EXPECT_EQ(OverwritePolicy(nullptr, {}).Decide(t, now, note), OverwritePolicy::Action::Write);
        answers.Answer(platform::IDCANCEL);
        EXPECT_EQ(OverwritePolicy(nullptr, {}).Decide(t, now, note), OverwritePolicy::Action::Cancel);
        ASSERT_EQ(answers.Texts().size(), 3u);
        EXPECT_NE(answers.Texts()[0].find("exists.txt"), std::string::npos);
    }
    {
        platform::ScriptedAnswerer answers;
        answers.Answer(platform::IDNO);
        SetNewNameHook([](std::string_view) { return std::optional<std::string>("..\\renamed.txt"); });
        std::string r = target;
        EXPECT_EQ(OverwritePolicy(nullptr, {}).Decide(r, now, note), OverwritePolicy::Action::Write);
        EXPECT_EQ(r, JoinDosPath(dest, "renamed.txt"));  // stays in the same folder
        SetNewNameHook({});
    }
}
