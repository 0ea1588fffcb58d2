// Testing and extracting ZIP archives: peers' results, switches, hostile and damaged archives.
#include <gtest/gtest.h>

#include <chrono>

#include "ZipArchive.h"
#include "ZipTestKit.h"
#include "common/Overwrite.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

using namespace testkit;
using namespace ziptest;
using archivers::kOk;

// Each good fixture must pass "-t" with plain kOk. Two copies of mixed.zip with one changed byte
// each must then fail and name the damaged member. encrypted.zip comes last: a member that cannot
// be read has to give the password error and must not count as tested.
TEST(Unzip32Test, EveryFixtureTestsCleanAndDamageIsReported) {
    for (const char *name :
         {"mixed.zip", "zip64.zip", "bzip2.zip", "deflate64.zip", "stream.zip", "stream64.zip", "utf8.zip"}) {
        auto r = Zip(std::string("-t \"") + Dos(Fixture(name)) + "\"");
        EXPECT_EQ(r.code, kOk) << name << "\n" << r.text;
    }
    TempDir tmp;
    std::string zip = ReadBytes(Fixture("mixed.zip"));
    struct Case {
        const char *what;
        std::string data;
    };
    std::string crcBroken = zip, dataBroken = zip;
    // The first match is the name in the local header, because the central directory lies behind
    // the member data. "docs/seq.txt" has 12 characters, so seq points just past the name and seq
    // + 200 falls inside the compressed data. The 17 below is the length of "docs/deep/bin.dat".
    std::size_t seq = zip.find("docs/seq.txt") + 12;  // local header name, then the deflated data
    dataBroken[seq + 200] ^= 0x55;
    std::size_t bin = zip.find("docs/deep/bin.dat") + 17;  // stored: a changed byte only shows in the CRC
    crcBroken[bin + 100] ^= 0x01;
    const Case cases[] = {{"deflate data", dataBroken}, {"stored byte", crcBroken}};
    for (const auto &c : cases) {
        std::string path = tmp.Path() + "/bad.zip";
        WriteBytes(path, c.data);
        auto r = Zip("-t \"" + Dos(path) + "\"");
        EXPECT_NE(r.code, kOk) << c.what;
        // A warning stands for a finished run with something skipped, so damage must not be
        // reported as one.
        EXPECT_NE(r.code, TANSU_ARC_OK_WARNING);
        // The std::string on one side makes this compare characters; two char pointers would
        // compare addresses.
        EXPECT_NE(r.text.find(c.what == std::string("stored byte") ? "docs/deep/bin.dat" : "docs/seq.txt"),
                  std::string::npos)
            << r.text;
    }
    auto r = Zip("-t \"" + Dos(Fixture("encrypted.zip")) + "\"");
    EXPECT_EQ(r.code, archivers::kErrPassword);
    EXPECT_NE(r.text.find(platform::Sjis("暗号化")), std::string::npos);
}

// Each archive is unpacked here and by a peer tool, and both trees are compared as maps from
// relative path to content. A missing, extra or altered file therefore shows up in the same check.
TEST(Unzip32Extract, ByteIdenticalToPeers) {
    struct Case {
        const char *archive;
        // A printf format whose two %s take the quoted archive and then the quoted destination.
        // 7zz wants the folder joined to -o, so no blank may stand there.
        const char *peer;
    };
    const Case cases[] = {
        {"mixed.zip", "unzip -qq -o %s -d %s"},    {"zip64.zip", "unzip -qq -o %s -d %s"},
        {"stream64.zip", "unzip -qq -o %s -d %s"}, {"bzip2.zip", "unzip -qq -o %s -d %s"},
        {"deflate64.zip", "7zz x -y %s -o%s"},     {"utf8.zip", "7zz x -y %s -o%s"},
        {"deflate64far.zip", "7zz x -y %s -o%s"},  // matches beyond 32 KiB and lengths beyond 258
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.archive);
        TempDir ours, theirs;
        Extract("-x -j -o", Fixture(c.archive), ours.Path());
        char cmd[1024];
        std::snprintf(cmd, sizeof cmd, c.peer, Quote(Fixture(c.archive)).c_str(), Quote(theirs.Path()).c_str());
        Shell(cmd);
        auto peer = Tree(theirs.Path());
        // Two empty trees are equal, so without this stop a peer that is not installed or fails
        // could let the comparison succeed.
        ASSERT_FALSE(peer.empty());
        if (std::string(c.archive) == "utf8.zip") {  // the name without a CP932 form becomes '_'
            // The content stays the peer's and is still compared, under the new key. The old key
            // has to go, or the maps would differ in size.
            peer["_.txt"] = peer["ü.txt"];
            peer.erase("ü.txt");
        }
        EXPECT_EQ(Tree(ours.Path()), peer);
    }
    // Times and folders.
    TempDir out;
    Extract("-x -j -o", Fixture("mixed.zip"), out.Path());
    platform::FileTimes t;
    ASSERT_TRUE(platform::GetFileTimes(Dos(out.Path() + "/a.txt"), t));
    // Packed DOS words: 2024 - 1980 = 44 from bit 9 up, month 5, day 6, then 12:34 and 28
    // two-second steps, which is 12:34:56.
    EXPECT_EQ(t.lastWrite,
              platform::DosDateTimeToUnix(((2024 - 1980) << 9) | (5 << 5) | 6, (12 << 11) | (34 << 5) | 28));
    EXPECT_TRUE(fs::is_directory(out.Path() + "/with space"));

    // Permission bits stored by a Unix archiver come back (through the umask).
    TempDir modes;
    WriteBytes(modes.Path() + "/run.sh", "#!/bin/sh\n");
    fs::permissions(modes.Path() + "/run.sh", fs::perms(0755));
    // -X leaves out the extra fields, but the Unix mode lies in the external attributes of the
    // central record and is still stored.
    Shell("cd " + Quote(modes.Path()) + " && zip -q -X m.zip run.sh");
    std::string dest = modes.Sub("x");
    Extract("-x -j -o", modes.Path() + "/m.zip", dest);
    // The owner bit is tested alone because the umask may clear those of group and others.
    EXPECT_NE(int(fs::status(dest + "/run.sh").permissions() & fs::perms::owner_exec), 0);
}

// Without -j the folder part of a member name is dropped and the files land side by side. The
// later parts pick members by name and differ in how the name arrives: quoted, from a response
// file, without quotes, or lacking its trailing blank.
TEST(Unzip32Extract, WithoutPathsNamesAndResponseFiles) {
    TempDir flat;
    Extract("-x -o", Fixture("mixed.zip"), flat.Path());
    auto files = Tree(flat.Path());
    // The seven files of mixed.zip have seven different base names, so none replaces another once
    // the folders fall away.
    EXPECT_EQ(files.size(), 7u);
    EXPECT_TRUE(files.count("seq.txt") && files.count("bin.dat") && files.count("trail .txt"));
    EXPECT_FALSE(fs::exists(flat.Path() + "/docs"));

    TempDir some;
    std::string resp = some.Path() + "/names.TMP";
    // One quoted name per line with CRLF ends, the Japanese one in CP932. The result is looked up
    // under the UTF-8 name, which is what the file system holds.
    WriteBytes(resp, "\"docs/seq.txt\"\r\n\"" + platform::Sjis("日本語.txt") + "\"\r\n");
    Extract("-x -j -o", Fixture("mixed.zip"), some.Path() + "/d", " \"with space/trail .txt\" @" + Dos(resp));
    auto picked = Tree(some.Path() + "/d");
    EXPECT_EQ(picked.size(), 3u);
    EXPECT_TRUE(picked.count("docs/seq.txt") && picked.count("with space/trail .txt") && picked.count("日本語.txt"));

    // The program's work-folder form passes everything without quotes.
    TempDir work;
    // Nothing marks the end of one name and the start of the next, so "with space/trail .txt" has
    // to be taken as one member despite its two blanks. There is no -j, hence the file arrives as
    // "trail .txt".
    auto r = Zip("-x -o " + Dos(Fixture("mixed.zip")) + " " + DosFolder(work.Path()) + " with space/trail .txt");
    EXPECT_EQ(r.code, kOk) << r.text;
    EXPECT_TRUE(fs::exists(work.Path() + "/trail .txt"));

    // The program names a member without the trailing blanks its listing reader drops.
    TempDir blank;
    Extract("-x -j -o", Fixture("mixed.zip"), blank.Path(), " \"blank end\"");
    EXPECT_EQ(ReadBytes(blank.Path() + "/blank end "), "b\n");

    TempDir none;
    // A requested name that matches no member is an error even if the archive is good, and the
    // text repeats the name so that the user can tell which one it was.
    std::string text =
        Extract("-x -j -o", Fixture("mixed.zip"), none.Path(), " \"nothing.here\"", archivers::kErrNotExist);
    EXPECT_NE(text.find("nothing.here"), std::string::npos);
}

// One target file goes through the choices in turn: -n keeps it, no switch asks, -o replaces it,
// -u compares times. Steps rely on the content left by the one before, so their order matters.
TEST(Unzip32Extract, OverwriteSwitchesAndQuestions) {
    TempDir tmp;
    std::string target = tmp.Path() + "/a.txt";
    auto reset = [&] {
        WriteBytes(target, "old");
        platform::FileTimes t{0, 0, 0};
        // (1 << 5) | 1 is month 1, day 1 of year 0, so 1980-01-01 at midnight. WriteBytes alone
        // would leave the present time, and the last -u check would then keep "old".
        t.lastWrite = t.lastAccess = platform::DosDateTimeToUnix((1 << 5) | 1, 0);  // 1980: older than the member
        platform::SetFileTimes(Dos(target), t);
    };
    reset();
    // A file kept is reported: done, something skipped.
    Extract("-x -j -n", Fixture("mixed.zip"), tmp.Path(), " \"a.txt\"", TANSU_ARC_OK_WARNING);
    EXPECT_EQ(ReadBytes(target), "old");
    {
        platform::ScriptedAnswerer answers;
        // An answer serves one question, so each run that should not fall back to the default
        // needs its own Answer call.
        answers.Answer(platform::IDNO);
        Extract("-x -j", Fixture("mixed.zip"), tmp.Path(), " \"a.txt\"", TANSU_ARC_OK_WARNING);
        EXPECT_EQ(ReadBytes(target), "old");
        ASSERT_EQ(answers.Texts().size(), 1u);
        EXPECT_NE(answers.Texts()[0].find("a.txt"), std::string::npos);
        answers.Answer(platform::IDYES);
        Extract("-x -j", Fixture("mixed.zip"), tmp.Path(), " \"a.txt\"");
        EXPECT_EQ(ReadBytes(target), "hello\n");
        reset();
        // No answer scripted: the default button declines.
        Extract("-x -j", Fixture("mixed.zip"), tmp.Path(), " \"a.txt\"", TANSU_ARC_OK_WARNING);
        EXPECT_EQ(ReadBytes(target), "old");
        answers.Answer(platform::IDCANCEL);
        // No name is given, so the whole archive is asked for. Of its files a.txt alone exists
        // already and raises the question; cancelling it ends the run with an error, where a
        // refusal would just skip the file.
        Extract("-x -j", Fixture("mixed.zip"), tmp.Path(), "", archivers::kErrUserCancel);
    }
    Extract("-x -j -o", Fixture("mixed.zip"), tmp.Path(), " \"a.txt\"");
    EXPECT_EQ(ReadBytes(target), "hello\n");
    // -u: an existing file that is newer than the member stays.
    WriteBytes(target, "newer");
    // The file was written a moment ago and is later than the member's 2024 time; -o does not
    // override that comparison. Unlike the -n run, this one is not expected to end in a warning.
    Extract("-u -j -o", Fixture("mixed.zip"), tmp.Path(), " \"a.txt\"");
    EXPECT_EQ(ReadBytes(target), "newer");
    reset();
    Extract("-u -j -o", Fixture("mixed.zip"), tmp.Path(), " \"a.txt\"");
    EXPECT_EQ(ReadBytes(target), "hello\n");
}

TEST(Unzip32Extract, HostileNamesStayInsideAndAreReported) {
    for (const char *name : {"hostile.zip", "drive.zip"}) {
        TempDir root;
        // The destination lies two levels below root, so an escaping file still lands where the
        // walk below finds it: "../evil.txt" would appear as in/evil.txt.
        std::string dest = root.Sub("in/dest");
        std::string text = Extract("-x -j -o", Fixture(name), dest, "", TANSU_ARC_OK_WARNING);
        std::vector<std::string> outside;
        for (auto &e : fs::recursive_directory_iterator(root.Path()))
            if (e.is_regular_file() && e.path().string().rfind(dest + "/", 0) != 0) outside.push_back(e.path());
        EXPECT_TRUE(outside.empty()) << outside[0];
        EXPECT_NE(text.find(platform::Sjis("展開先フォルダの外")), std::string::npos) << name;
    }
    TempDir out;
    Extract("-x -j -o", Fixture("hostile.zip"), out.Path(), "", TANSU_ARC_OK_WARNING);
    // Each member contains its own stored name, which shows where a file came from. The ".." parts
    // are dropped and not resolved, so "a/../../up.txt" becomes "a/up.txt", and "/abs/x.txt" loses
    // its leading slash.
    EXPECT_EQ(Tree(out.Path()), (std::map<std::string, std::string>{{"evil.txt", "../evil.txt\n"},
                                                                    {"abs/x.txt", "/abs/x.txt\n"},
                                                                    {"a/up.txt", "a/../../up.txt\n"},
                                                                    {"ok.txt", "ok.txt\n"}}));
}

TEST(Unzip32Extract, EncryptedAndUnconvertibleNames) {
    TempDir out;
    std::string text = Extract("-x -j -o", Fixture("encrypted.zip"), out.Path(), "", archivers::kErrPassword);
    EXPECT_TRUE(Tree(out.Path()).empty()) << "nothing written for encrypted members";
    EXPECT_NE(text.find("a.txt"), std::string::npos);
    text = Extract("-x -j -o", Fixture("utf8.zip"), out.Path());
    EXPECT_NE(text.find("_.txt"), std::string::npos);
    // Names pass through CP932 on the way, yet the folder and file are created in UTF-8, so the
    // literal opens them as it stands. 8 is the length of "nihongo\n".
    EXPECT_EQ(ReadBytes(out.Path() + "/日本語/ファイル.txt").substr(0, 8), "nihongo\n");
}

TEST(Unzip32Extract, DamagedArchivesNeverCrashOrEscape) {
    std::mt19937 rng(20240506);
    const std::vector<std::string> sources = {ReadBytes(Fixture("mixed.zip")), ReadBytes(Fixture("stream64.zip")),
                                              ReadBytes(Fixture("bzip2.zip")), ReadBytes(Fixture("deflate64.zip"))};
    TempDir root;
    std::string dest = root.Sub("dest");
    std::string path = root.Path() + "/fuzz.zip";
    // Result codes are ignored, since a damaged copy may or may not still be readable. What counts
    // is that the three commands return and that nothing but dest and the archive lies in root
    // afterwards.
    int runs = FuzzRuns(sources, rng, path, [&] {
        Zip("-l " + Dos(path));
        Zip("-t \"" + Dos(path) + "\"");
        Zip("-x -j -o \"" + Dos(path) + "\" \"" + DosFolder(dest) + "\"");
    });
    for (auto &e : fs::directory_iterator(root.Path()))
        EXPECT_TRUE(e.path().filename() == "dest" || e.path().filename() == "fuzz.zip") << e.path();
    EXPECT_GT(runs, 20);
}

// What happens to a link already in the destination depends on its place in the member's path. As
// a folder on the way it makes the member be skipped with a message; as the last part it is
// replaced by a plain file. The link's target stays unchanged in both cases.
TEST(Unzip32Extract, NeverWritesThroughALinkAndReplacesALinkInAMembersPlace) {
    TempDir root;
    std::string dest = root.Sub("dest"), outside = root.Sub("outside");
    WriteBytes(outside + "/victim.txt", "victim");
    fs::create_directory_symlink("../outside", dest + "/plink");
    fs::create_symlink("../outside/victim.txt", dest + "/flink");
    std::string zip = root.Path() + "/links.zip";
    // The plink members use "/" and "\" because the check has to split names at both. "ok.txt"
    // comes last and shows that the run goes on after the refusals.
    WriteBytes(zip, StoredZip({{"plink/x.txt", "x"}, {"plink\\y.txt", "y"}, {"flink", "member"}, {"ok.txt", "ok"}}));
    std::string text = Extract("-x -j -o", zip, dest, "", TANSU_ARC_OK_WARNING);
    EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"victim.txt", "victim"}}));
    EXPECT_FALSE(fs::is_symlink(dest + "/flink"));
    EXPECT_EQ(ReadBytes(dest + "/flink"), "member");
    EXPECT_EQ(ReadBytes(dest + "/ok.txt"), "ok");
    EXPECT_NE(text.find("plink/x.txt" + platform::Sjis(" : シンボリックリンク")), std::string::npos) << text;
    EXPECT_NE(text.find("plink\\y.txt" + platform::Sjis(" : シンボリックリンク")), std::string::npos) << text;
}

// Central records sharing one member's data let a small archive unpack to a huge size; here 51
// records claim the 4096 bytes of a.txt. Listing, testing and extracting must each refuse the
// archive, with no file written.
TEST(Unzip32Extract, OverlappingMembersRefuseTheArchive) {
    TempDir root;
    std::string zip = root.Path() + "/bomb.zip";
    WriteBytes(zip,
               StoredZip({{"a.txt", std::string(4096, 'a')}, {"b.txt", "b"}}, std::vector<std::string>(50, "a.txt")));
    for (const char *command : {"-l", "-t", "-x -j -o"}) {
        SCOPED_TRACE(command);
        std::string dest = root.Sub("out");
        auto r = Zip(std::string(command) + " \"" + Dos(zip) + "\"" +
                     (command[1] == 'x' ? " \"" + DosFolder(dest) + "\"" : ""));
        EXPECT_EQ(r.code, archivers::kErrHeaderBroken);
        EXPECT_NE(r.text.find(platform::Sjis("データの重なり")), std::string::npos) << r.text;
        EXPECT_TRUE(Tree(dest).empty());
    }
    // The central records in the members' order and out of it.
    auto reordered = [](const std::string &z, const std::vector<int> &order) {
        const std::size_t cd = z.find("PK\x01\x02"), end = z.rfind("PK\x05\x06");
        std::vector<std::string> records;
        for (std::size_t p = cd; p < end;) {
            // A record reaches to the next signature. For the last one find returns npos, the
            // largest value, and min turns it into end.
            std::size_t next = std::min(z.find("PK\x01\x02", p + 4), end);
            records.push_back(z.substr(p, next - p));
            p = next;
        }
        std::string central;
        for (int i : order) central += records[std::size_t(i)];
        // Reordering keeps the directory's length, so the size and offset in the end record stay
        // valid as long as order names each record once.
        return z.substr(0, cd) + central + z.substr(end);
    };
    const std::vector<ZipMember> three = {{"a.txt", std::string(4096, 'a')}, {"b.txt", "b"}, {"empty", ""}};
    struct Case {
        std::vector<std::string> again;
        std::vector<int> order;
        bool overlapping;
    };
    // {0, 1, 2} and {2, 1, 0} hold the same separate members, so descending offsets must not be
    // taken for an overlap, nor may the member without data. In the last case record 3 is the
    // repeated a.txt. An empty order leaves the archive as StoredZip made it.
    const Case cases[] = {
        {std::vector<std::string>(50, "a.txt"), {}, true},
        {{}, {0, 1, 2}, false},
        {{}, {2, 1, 0}, false},
        {{"a.txt"}, {2, 0, 3, 1}, true},
    };
    for (const Case &c : cases) {
        std::string z = StoredZip(three, c.again);
        if (!c.order.empty()) z = reordered(z, c.order);
        WriteBytes(zip, z);
        unzip32::ZipArchive arc;
        EXPECT_EQ(arc.Open(Dos(zip)), c.overlapping ? archivers::kErrHeaderBroken : kOk) << c.order.size();
        EXPECT_EQ(arc.Overlapping(), c.overlapping);
    }
}

TEST(Unzip32Extract, ExactTimesAndModesThroughTheUmask) {
    TempDir src;
    // 1975 has no DOS form and 13:14:15 has an odd second: only the extended timestamp keeps them.
    const int64_t when = 171983655;  // 1975-06-14 13:14:15 UTC
    WriteBytes(src.Path() + "/old.txt", "old\n");
    platform::FileTimes t;
    t.lastWrite = t.lastAccess = when;
    ASSERT_TRUE(platform::SetFileTimes(Dos(src.Path() + "/old.txt"), t));
    // No -X here: the extended timestamp is an extra field, and -X would drop it.
    Shell("cd " + Quote(src.Path()) + " && zip -q t.zip old.txt");
    TempDir out;
    Extract("-x -j -o", src.Path() + "/t.zip", out.Path());
    ASSERT_TRUE(platform::GetFileTimes(Dos(out.Path() + "/old.txt"), t));
    EXPECT_EQ(t.lastWrite, when);

    // A member without stored permission bits gets 0666 through the umask, as any Unix tool gives.
    WriteBytes(src.Path() + "/dos.zip", StoredZip({{"plain.txt", "p"}}));
    // 0666 is 110 110 110 and 027 is 000 010 111, so clearing the mask bits leaves 110 100 000, or
    // 0640. The umask belongs to the whole process and is therefore put back right after the
    // extraction.
    mode_t before = ::umask(027);
    Extract("-x -j -o", src.Path() + "/dos.zip", out.Path());
    ::umask(before);
    EXPECT_EQ(fs::status(out.Path() + "/plain.txt").permissions() & fs::perms::all, fs::perms(0640));
}

namespace {
// One deflated member; the stored size and CRC may be set wrong and the compressed data cut.
std::string DeflatedZip(const std::string &data, int64_t sizeDelta, std::size_t cut, uint32_t crcXor) {
    z_stream z{};
    // Negative window bits give raw deflate data without zlib header and trailer, the form a ZIP
    // member holds.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper limit for the packed size, so the single deflate call with Z_FINISH
    // has room to complete.
    std::string packed(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    // The cut is made before the headers are built, so their packed size matches the bytes present
    // and just the deflate stream ends too soon. A cut larger than total_out would wrap.
    packed.resize(z.total_out - cut);
    deflateEnd(&z);
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size()))) ^ crcXor;
    uint32_t size = uint32_t(int64_t(data.size()) + sizeDelta);
    auto le = [](std::string &s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const std::string name = "m.bin";
    std::string local = "PK\x03\x04", central = "PK\x01\x02";
    // After the signature come version, flags, method 8 for deflate, time, date, CRC, packed size,
    // size, name length and extra length, low byte first. 0x5821 is 44 << 9 | 1 << 5 | 1, or
    // 2024-01-01; 0x6000 is 12 << 11, or noon.
    le(local, 20, 2), le(local, 0, 2), le(local, 8, 2), le(local, 0x6000, 2), le(local, 0x5821, 2);
    le(local, crc, 4), le(local, uint32_t(packed.size()), 4), le(local, size, 4), le(local, uint32_t(name.size()), 2);
    le(local, 0, 2);
    local += name + packed;
    le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 8, 2), le(central, 0x6000, 2);
    le(central, 0x5821, 2), le(central, crc, 4), le(central, uint32_t(packed.size()), 4), le(central, size, 4);
    le(central, uint32_t(name.size()), 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2);
    le(central, 0, 4), le(central, 0, 4);
    central += name;
    std::string end = "PK\x05\x06";
    // One entry on this disk and one in total, then the directory's size and its offset, which is
    // the length of the local part in front of it.
    le(end, 0, 2), le(end, 0, 2), le(end, 1, 2), le(end, 1, 2), le(end, uint32_t(central.size()), 4);
    le(end, uint32_t(local.size()), 4), le(end, 0, 2);
    return local + central + end;
}
}  // namespace

// Deflate members up to the limit are decoded whole, larger ones as a stream: around the limit both
// give the same bytes, and the same result for each kind of damage.
TEST(Unzip32Extract, WholeAndStreamedMembersAgreeAroundTheLimit) {
    const uint64_t limit = unzip32::kWholeMemberLimit;
    struct Damage {
        const char *what;
        int64_t sizeDelta;
        std::size_t cut;
        uint32_t crcXor;
        int code;
    };
    // A stream that holds more than the stored size or stops before its final block counts as a
    // decoding error. One that ends properly but falls short of the stored size, or has another
    // CRC, counts as a CRC error.
    const Damage damages[] = {
        {"whole", 0, 0, 0, kOk},
        {"stored size one short", -1, 0, 0, archivers::kErrHuffmanCode},
        {"stored size one long", 1, 0, 0, archivers::kErrFileCrc},
        {"data cut", 0, 64, 0, archivers::kErrHuffmanCode},
        {"crc", 0, 0, 1, archivers::kErrFileCrc},
    };
    TempDir tmp;
    std::mt19937 rng(7);
    // The size deltas cross the limit too: limit with +1 is stored as limit + 1, and limit + 1
    // with -1 is stored as exactly limit.
    for (uint64_t size : {limit - 2, limit, limit + 1, 3 * limit}) {
        std::string data(size, '\0');
        // Eight random letters need about three bits each, so the data shrinks but stays far
        // longer than the 64 bytes cut off. The first 40 bytes of each 4096 spread over more
        // values and vary the code lengths.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = char("abcdefgh"[rng() % 8] + (i % 4096 < 40 ? rng() % 64 : 0));
        unzip32::ZipEntry e;
        e.method = 8;
        e.size = size;
        e.compressedSize = size / 2;
        EXPECT_EQ(unzip32::DecodedWhole(e), size <= limit) << size;
        for (const Damage &d : damages) {
            SCOPED_TRACE(std::to_string(size) + " " + d.what);
            std::string path = tmp.Path() + "/t.zip";
            WriteBytes(path, DeflatedZip(data, d.sizeDelta, d.cut, d.crcXor));
            EXPECT_EQ(Zip("-t \"" + Dos(path) + "\"").code, d.code);
            if (d.code != kOk) continue;
            std::string dest = tmp.Sub("x" + std::to_string(size));
            Extract("-x -o", path, dest);
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing both contents in full.
            EXPECT_TRUE(ReadBytes(dest + "/m.bin") == data);
        }
    }
}
