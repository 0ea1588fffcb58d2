// The update batch: edited copies written back into a ZIP archive.
#include <gtest/gtest.h>

#include "ZipTestKit.h"
#include "platform/Cp932.h"
#include "platform/Files.h"

using namespace testkit;
using namespace ziptest;
using archivers::kOk;

namespace {
// Three lines: the drive with its colon, a cd into the work folder, and the pkzip call. The drive
// line comes first because cd alone does not switch drives, and the names in the response file are
// relative to that folder.
std::string Batch(const std::string &work, const std::string &archive, const std::string &resp) {
    std::string w = Dos(work);
    return w.substr(0, 2) + "\ncd " + w + "\npkzip -u -P " + Dos(archive) + " @" + Dos(resp);
}
}  // namespace

TEST(Unzip32Update, AddsAndReplacesWithRelativePaths) {
    TempDir tmp;
    std::string archive = tmp.Path() + "/my arc.zip";  // the batch passes the path without quotes
    // Works on a copy, since the update rewrites the archive in place and other tests read the
    // same fixture.
    WriteBytes(archive, ReadBytes(Fixture("mixed.zip")));
    std::string work = tmp.Sub("work");
    WriteBytes(work + "/a.txt", "edited\n");
    WriteBytes(work + "/new/added.txt", std::string(5000, 'z'));
    WriteBytes(work + "/日本語.txt", "edited kanji\n");
    std::string resp = tmp.Path() + "/TNS1.TMP";
    // One quoted name a line with CRLF ends, backslashes as separators and the Japanese name in
    // Shift-JIS, while the files on disk were made with UTF-8 names.
    WriteBytes(resp, "\"a.txt\"\r\n\"new\\added.txt\"\r\n\"" + platform::Sjis("日本語.txt") + "\"\r\n");
    auto r = Zip(Batch(work, archive, resp));
    ASSERT_EQ(r.code, kOk) << r.text;

    // Starts at a value that is not success, so the check below cannot pass unless Shell reports a
    // status.
    int status = -1;
    Shell("unzip -tqq " + Quote(archive), &status);
    EXPECT_EQ(status, 0) << "the peer accepts the new archive";
    EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " a.txt"), "edited\n");
    EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " new/added.txt"), std::string(5000, 'z'));
    EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " 日本語.txt"), "edited kanji\n");
    // A member that the response file does not name must come through the rewrite with its
    // contents unchanged.
    EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " docs/seq.txt"),
              Shell("unzip -p " + Quote(Fixture("mixed.zip")) + " docs/seq.txt"));
    auto listing = Zip("-l " + Dos(archive));
    EXPECT_EQ(listing.code, kOk);
    EXPECT_NE(listing.text.find("new/added.txt"), std::string::npos);
    // The second search starts one character after the first hit, so any further "a.txt" in the
    // listing fails the test, even as the tail of a longer name.
    EXPECT_EQ(listing.text.find("a.txt", listing.text.find("a.txt") + 1), std::string::npos)
        << "replaced, not added twice";

    // A copy that is not newer than its member is left alone.
    WriteBytes(work + "/a.txt", "older\n");
    platform::FileTimes t;
    // DOS date with year field 0, month 1 and day 1, at time 0: midnight on 1 January 1980, the
    // earliest date the format can hold, and so older than the copy stored a moment ago.
    t.lastWrite = t.lastAccess = platform::DosDateTimeToUnix((1 << 5) | 1, 0);
    // Has to come after WriteBytes, because writing the file would set its time to now again.
    platform::SetFileTimes(Dos(work + "/a.txt"), t);
    WriteBytes(resp, "\"a.txt\"\r\n");
    ASSERT_EQ(Zip(Batch(work, archive, resp)).code, kOk);
    EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " a.txt"), "edited\n");
}

TEST(Unzip32Update, FailureKeepsTheOldArchive) {
    TempDir tmp;
    std::string archive = tmp.Path() + "/a.zip";
    std::string original = ReadBytes(Fixture("mixed.zip"));
    WriteBytes(archive, original);
    std::string work = tmp.Sub("work");
    std::string resp = tmp.Path() + "/TNS2.TMP";
    // Names a file that was never created in the work folder, so the batch has to fail and say
    // which one it missed.
    WriteBytes(resp, "\"missing.txt\"\r\n");
    auto r = Zip(Batch(work, archive, resp));
    EXPECT_NE(r.code, kOk);
    EXPECT_NE(r.text.find("missing.txt"), std::string::npos);
    EXPECT_EQ(ReadBytes(archive), original);

    std::string broken = original;
    // The fixed part of a local header is 30 bytes long and the name follows it directly, so 30
    // before the name is the 'P' of the signature. Inverting it turns 0x50 into 0xAF.
    broken[broken.find("docs/seq.txt") - 30] ^= 0xFF;  // local header signature of a member to copy
    WriteBytes(archive, broken);
    WriteBytes(work + "/a.txt", "x");
    WriteBytes(resp, "\"a.txt\"\r\n");
    EXPECT_NE(Zip(Batch(work, archive, resp)).code, kOk);
    EXPECT_EQ(ReadBytes(archive), broken);
    std::vector<std::string> left;
    for (auto &e : fs::directory_iterator(tmp.Path())) left.push_back(e.path().filename());
    // The three entries are a.zip, the work folder and TNS2.TMP.
    EXPECT_EQ(left.size(), 3u) << "no temporary file is left";
}

TEST(Unzip32Update, CreatesANewArchive) {
    TempDir tmp;
    std::string archive = tmp.Path() + "/new.zip";
    std::string work = tmp.Sub("work");
    WriteBytes(work + "/one.txt", "1");
    WriteBytes(work + "/empty.txt", "");
    std::string resp = tmp.Path() + "/TNS3.TMP";
    WriteBytes(tmp.Path() + "/up.txt", "up");
    // The last name leads out of the work folder. It is expected to be stored as plain up.txt,
    // with a message that quotes the name as given.
    WriteBytes(resp, "\"one.txt\"\r\n\"empty.txt\"\r\n\"..\\up.txt\"\r\n");
    auto r = Zip(Batch(work, archive, resp));
    ASSERT_EQ(r.code, kOk) << r.text;
    EXPECT_NE(r.text.find("..\\up.txt"), std::string::npos) << "the changed name is reported";
    TempDir out;
    Shell("unzip -qq " + Quote(archive) + " -d " + Quote(out.Path()));
    // Compares the whole tree, so an extra entry fails as well as a missing one, and the empty
    // file must exist with no bytes.
    EXPECT_EQ(Tree(out.Path()),
              (std::map<std::string, std::string>{{"one.txt", "1"}, {"empty.txt", ""}, {"up.txt", "up"}}));
}
