#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "LzhTestSupport.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhRewrite.h"
#include "lzh/LzhTime.h"
#include "lzh/LzhUi.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

using namespace lzhtest;
namespace fs = std::filesystem;

namespace {

struct RecordingProgress : RewriteProgress {
    std::vector<std::string> captions;
    int steps = 0;
    int cancelAtStep = 0;  // 0: never
    bool closed = false;
    void SetCaption(std::string_view caption, std::string_view) override { captions.emplace_back(caption); }
    void Step(bool, std::string_view, uint32_t, uint32_t) override { ++steps; }
    bool IsCancelled() const override { return cancelAtStep && steps >= cancelAtStep; }
    void Close() override { closed = true; }
};

struct Member {
    LzhHeader header;
    uint64_t offset;
};

std::vector<Member> Members(const std::string &nativePath) {
    std::vector<Member> out;
    LzhArchive a;
    if (!a.Open(Dos(nativePath), false)) return out;
    int error;
    uint64_t at = a.m_nextHeader;
    while (a.ReadHeader(error, false)) {
        out.push_back({a.m_header, at});
        at = a.m_nextHeader;
    }
    return out;
}

// A copy of a peer archive under the given native folder.
std::string CopyOf(const std::string &peer, const std::string &folder, const std::string &name = "a.lzh") {
    fs::create_directories(folder);
    const std::string path = folder + "/" + name;
    fs::copy_file(peer, path, fs::copy_options::overwrite_existing);
    return path;
}

void ExpectSameMembers(const std::string &archive, int level) {
    for (const auto &name : PeerNames(level))
        EXPECT_EQ(PeerExtract(archive, name), ReadFile(Samples().folder + "/" + name)) << name;
}

}  // namespace

TEST(LzhRewrite, LevelTwoTimeStampChangesOnlySecondsAndHeaderCrc) {
    const std::string path = CopyOf(PeerArchive(2, "o5"), FreshFolder("stamp2"));
    const Bytes before = ReadFile(path);
    const auto members = Members(path);
    platform::ScriptedAnswerer answers;
    RecordingProgress progress;
    std::vector<uint16_t> selection(members.size(), 0);
    selection[1] = 1;
    const int64_t t = 1600000001;
    ASSERT_TRUE(RewriteTimeStamps(progress, Dos(path), selection, t));
    EXPECT_TRUE(answers.m_shown.empty());
    EXPECT_EQ(progress.captions.at(0), platform::Sjis("タイムスタンプの変更"));
    EXPECT_TRUE(progress.closed);

    const Bytes after = ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    const uint64_t h = members[1].offset;
    const auto crcAt = static_cast<std::size_t>(h + members[1].header.m_headerCrcOffset);
    for (std::size_t i = 0; i < after.size(); ++i) {
        const bool seconds = i >= h + 15 && i < h + 19, crc = i == crcAt || i == crcAt + 1;
        if (!seconds && !crc) {
            ASSERT_EQ(after[i], before[i]) << "offset " << i;
        }
    }
    EXPECT_EQ(Get32(after, h + 15), uint32_t(t));
    EXPECT_EQ(Members(path).at(1).header.m_stamp, t);
    EXPECT_TRUE(PeersAccept(path));
    ExpectSameMembers(path, 2);
}

TEST(LzhRewrite, LevelOneAttributeAddsExtendedHeadersAndGrowsSizeField) {
    const std::string path = CopyOf(PeerArchive(1, "o5"), FreshFolder("attr1"));
    const auto before = Members(path);
    const Bytes old = ReadFile(path);
    std::vector<uint16_t> selection(before.size(), 0);
    selection[0] = selection[3] = selection[4] = 1;  // plain, in a folder, long name
    RecordingProgress progress;
    ASSERT_TRUE(RewriteAttributes(progress, Dos(path), selection, 0x21));
    EXPECT_EQ(progress.captions.at(0), platform::Sjis("ファイル属性の変更"));
    const auto after = Members(path);
    ASSERT_EQ(after.size(), before.size());
    const Bytes raw = ReadFile(path);
    for (std::size_t i : {std::size_t{0}, std::size_t{3}, std::size_t{4}}) {
        SCOPED_TRACE(i);
        const LzhHeader &h = after[i].header;
        EXPECT_EQ(h.m_level, 1);
        EXPECT_EQ(h.m_attributeBits, 0x21);
        EXPECT_EQ(h.m_osId, 'M');
        EXPECT_GE(h.m_headerCrcOffset, 0);
        EXPECT_EQ(h.m_name, before[i].header.m_name);
        EXPECT_EQ(h.m_packedSize, before[i].header.m_packedSize);
        EXPECT_EQ(Get32(raw, after[i].offset + 7), h.m_packedSize + uint32_t(h.m_headerLength - h.m_baseLength));
    }
    EXPECT_GT(raw.size(), old.size());
    EXPECT_TRUE(PeersAccept(path));
    ExpectSameMembers(path, 1);
}

TEST(LzhRewrite, LevelZeroArchiveAttributeStaysLevelZero) {
    const std::string path = CopyOf(PeerArchive(0, "o6"), FreshFolder("attr0"));
    const auto before = Members(path);
    ASSERT_TRUE(RewriteAttributes(nullptr, Dos(path), std::vector<uint16_t>(before.size(), 1), 0x20));
    const auto after = Members(path);
    const Bytes raw = ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].header.m_level, 0);
        EXPECT_EQ(raw[after[i].offset + 19], 0x20);
        EXPECT_EQ(after[i].header.m_name, before[i].header.m_name);
    }
    EXPECT_TRUE(PeersAccept(path));
    ExpectSameMembers(path, 0);
}

TEST(LzhRewrite, ReorderKeepsTheStubAndEndsWithOneZeroByte) {
    const std::string folder = FreshFolder("reorder");
    Bytes stub(3000, 0xCC);
    stub[0] = 'M';
    stub[1] = 'Z';
    Bytes file = stub;
    const Bytes lzh = ReadFile(PeerArchive(2, "o6"));
    file.insert(file.end(), lzh.begin(), lzh.end());
    file.insert(file.end(), {0x00, 'j', 'u', 'n', 'k'});
    WriteFile(folder + "/a.exe", file);
    const std::vector<uint16_t> order = {4, 2, 0, 3, 1};
    RecordingProgress progress;
    ASSERT_TRUE(RewriteOrder(progress, Dos(folder + "/a.exe"), order));
    EXPECT_EQ(progress.captions.at(0), platform::Sjis("書庫の調査"));
    EXPECT_EQ(progress.captions.at(1), platform::Sjis("書庫の並び換え"));

    const Bytes after = ReadFile(folder + "/a.exe");
    ASSERT_GT(after.size(), stub.size());
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), after.begin()));
    const auto members = Members(folder + "/a.exe");
    ASSERT_EQ(members.size(), 5u);
    for (std::size_t j = 0; j < order.size(); ++j) EXPECT_EQ(members[j].header.m_name, Samples().names[order[j]]);
    const Member &last = members.back();
    EXPECT_EQ(after.size(), last.offset + last.header.m_headerLength + last.header.m_packedSize + 1);
    EXPECT_EQ(after.back(), 0);

    const std::string plain = CopyOf(PeerArchive(1, "o5"), folder, "b.lzh");
    ASSERT_TRUE(RewriteOrder(nullptr, Dos(plain), order));
    EXPECT_TRUE(PeersAccept(plain));
    ExpectSameMembers(plain, 1);
}

TEST(LzhRewrite, FailedRunsLeaveTheArchiveAsItWasAndSayWhy) {
    const std::string folder = FreshFolder("fail");
    const std::string path = CopyOf(PeerArchive(1, "o5"), folder);
    const Bytes original = ReadFile(path);
    Bytes damaged = original;
    const auto members = Members(path);
    damaged[members[2].offset + 1] ^= 0xFF;  // checksum of the third header
    WriteFile(folder + "/bad.lzh", damaged);
    struct Case {
        const char *what;
        std::string path;
        int cancelAtStep;
        std::vector<uint16_t> order;
        std::string text;
    };
    const Case cases[] = {
        {"cancel during the survey", path, 2, {0, 1, 2, 3, 4}, platform::Sjis(" ユーザー指示により中断されました。")},
        {"damaged header",
         folder + "/bad.lzh",
         0,
         {0, 1, 2, 3, 4},
         platform::Sjis(" 1: 実行中にエラーが発生しました。")},
        {"order naming a member twice", path, 0, {0, 1, 1, 3, 4}, platform::Sjis(" 5: 実行中にエラーが発生しました。")},
        {"order missing a member", path, 0, {0, 1, 2, 3}, platform::Sjis(" 5: 実行中にエラーが発生しました。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = ReadFile(c.path);
        platform::ScriptedAnswerer answers;
        RecordingProgress progress;
        progress.cancelAtStep = c.cancelAtStep;
        EXPECT_FALSE(RewriteOrder(progress, Dos(c.path), c.order));
        EXPECT_EQ(answers.Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(answers.m_shown.at(0).flags & platform::MB_ICONMASK, platform::MB_ICONSTOP);
        EXPECT_EQ(ReadFile(c.path), before);
    }
    // Cancelling a time-stamp walk, too.
    platform::ScriptedAnswerer answers;
    RecordingProgress progress;
    progress.cancelAtStep = 1;
    EXPECT_FALSE(RewriteTimeStamps(progress, Dos(path), std::vector<uint16_t>(5, 1), 1000000000));
    EXPECT_EQ(ReadFile(path), original);
    // The work file goes with the failure.
    LzhArchive archive;
    ASSERT_TRUE(archive.Open(Dos(path), true));
    const std::string work = archive.m_workPath;
    EXPECT_TRUE(platform::FileExists(work));
    EXPECT_FALSE(CommitRewrite(archive, kRewriteCancelled, progress));
    EXPECT_FALSE(platform::FileExists(work));
    EXPECT_EQ(ReadFile(path), original);
}

TEST(LzhRewrite, OtherDriveGoesThroughACopyBesideTheArchive) {
    const char *home = std::getenv("HOME");
    ASSERT_TRUE(home);
    const std::string folder = std::string(home) + "/test_lzh.drive." + std::to_string(getpid());
    const std::string path = CopyOf(PeerArchive(2, "o5"), folder);
    ASSERT_EQ(Dos(path).substr(0, 2), "C:");
    chmod(path.c_str(), 0640);
    RecordingProgress progress;
    ASSERT_TRUE(RewriteTimeStamps(progress, Dos(path), {1, 0, 0, 0, 0}, 1500000000));
    EXPECT_EQ(progress.captions.back(), platform::Sjis("書庫の更新"));
    EXPECT_FALSE(fs::exists(folder + "/TNTMP)1(.LZH"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Members(path).at(0).header.m_stamp, 1500000000);
    EXPECT_TRUE(PeersAccept(path));

    // On the temporary folder's drive the work file is renamed into place.
    const std::string same = CopyOf(PeerArchive(2, "o5"), FreshFolder("samedrive"));
    ASSERT_EQ(Dos(same).substr(0, 2), "T:");
    RecordingProgress direct;
    ASSERT_TRUE(RewriteTimeStamps(direct, Dos(same), {1, 0, 0, 0, 0}, 1500000000));
    EXPECT_EQ(direct.captions.size(), 1u);
    fs::remove_all(folder);
}

TEST(LzhRewrite, UseTimeStumpGivesTheArchiveItsNewestMemberTime) {
    const std::string folder = FreshFolder("newest");
    const int64_t newest = 1650000000;
    struct Runner {
        const char *what;
        std::function<bool(const std::string &)> run;
    };
    const Runner runs[] = {
        {"time stamps",
         [&](const std::string &p) {
             return RewriteTimeStamps(nullptr, p, {0, 0, 1, 0, 0}, newest, true);
         }},
        {"attributes",
         [](const std::string &p) {
             return RewriteAttributes(nullptr, p, {1, 1, 1, 1, 1}, 0x01, true);
         }},
        {"order",
         [](const std::string &p) {
             return RewriteOrder(nullptr, p, {1, 0, 2, 3, 4}, true);
         }},
    };
    for (const Runner &r : runs) {
        SCOPED_TRACE(r.what);
        const std::string path = CopyOf(PeerArchive(2, "o6"), folder);
        // Set one member far in the future first (without the option the file time stays).
        int64_t expected = 0;
        for (const auto &m : Members(path)) expected = std::max(expected, m.header.m_stamp);
        if (std::string(r.what) == "time stamps") expected = std::max(expected, newest);
        ASSERT_TRUE(r.run(Dos(path)));
        platform::FileTimes times;
        ASSERT_TRUE(platform::GetFileTimes(Dos(path), times));
        EXPECT_EQ(times.lastWrite, expected);
    }
}

TEST(LzhRewrite, WalkPastTheLastMemberCarriesTheArchiveEndUnchanged) {
    const std::string folder = FreshFolder("pastend");
    const Bytes lzh = ReadFile(PeerArchive(1, "o5"));
    ASSERT_EQ(lzh.back(), 0);
    Bytes markAndJunk = lzh;
    markAndJunk.push_back(0x1A);
    markAndJunk.insert(markAndJunk.end(), 40, 'j');
    struct Case {
        const char *what;
        Bytes file;
    };
    const Case cases[] = {{"end byte", lzh}, {"end-of-file mark and more after the end", markAndJunk}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(folder + "/a.lzh", c.file);
        // The list names more members than the archive holds: the walk reaches the end.
        ASSERT_TRUE(RewriteTimeStamps(nullptr, Dos(folder + "/a.lzh"), std::vector<uint16_t>(7, 0), 0));
        const Bytes after = ReadFile(folder + "/a.lzh");
        EXPECT_EQ(after.size(), c.file.size());
        EXPECT_TRUE(after == c.file);
    }
}
