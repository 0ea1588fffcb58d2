// UNARJ32: exports, member records, commands x/e/t/lv with their switches, against arj and 7zz.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <zlib.h>

#include "ArjTestKit.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

using namespace testkit;
using namespace arjtest;
using archivers::kOk;

namespace {

const char *const kMethods[] = {"m0.arj", "m1.arj", "m2.arj", "m3.arj", "m4.arj"};

}  // namespace

TEST(Unarj32Exports, MemberRecordsMatchThePeer) {
    Library lib("UNARJ32.so");
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    for (const std::string &name : ExportNames("UNARJ")) EXPECT_NE(lib.Get<void *>(name), nullptr) << name;
    EXPECT_EQ(lib.Get<TansuGetVersionFn>("UNARJGetVersion")(), 101);
    auto open = lib.Get<TansuOpenArchiveFn>("UNARJOpenArchive");
    auto first = lib.Get<TansuFindFirstFn>("UNARJFindFirst");
    auto next = lib.Get<TansuFindNextFn>("UNARJFindNext");
    auto close = lib.Get<TansuCloseArchiveFn>("UNARJCloseArchive");
    for (int m = 0; m <= 4; ++m) {
        SCOPED_TRACE(kMethods[m]);
        TansuArchive arc = open(nullptr, Dos(Fixture(kMethods[m])).c_str(), 0x20000002);
        ASSERT_NE(arc, nullptr);
        std::vector<MemberInfo> got;
        MemberInfo info;
        for (int r = first(arc, "*.*", &info); r == 0; r = next(arc, &info)) got.push_back(info);
        EXPECT_EQ(next(arc, &info), -1);
        close(arc);
        std::vector<PeerMember> peer = PeerList(Fixture(kMethods[m]));
        ASSERT_EQ(got.size(), peer.size());
        for (std::size_t i = 0; i < peer.size(); ++i) {
            EXPECT_EQ(platform::Cp932ToUtf8(got[i].file_name), peer[i].path);
            EXPECT_EQ(+got[i].original_size, peer[i].size);
            EXPECT_EQ(+got[i].compressed_size, peer[i].packed);
            EXPECT_EQ(+got[i].crc, std::stoul(peer[i].crc.empty() ? "0" : peer[i].crc, nullptr, 16));
            EXPECT_EQ(+got[i].os_type, 2u);  // made on UNIX
            std::string method = got[i].mode;
            EXPECT_TRUE(method == "Stored" || method == "Method" + std::to_string(m)) << method;
            if (std::string(got[i].file_name) == "a.txt") {
                // ARJ for UNIX stores seconds since 1970: 2024-05-06 12:34:56 UTC.
                uint16_t d, t;
                platform::UnixToDosDateTime(1714998896, d, t);
                EXPECT_EQ(+got[i].date, d);
                EXPECT_EQ(+got[i].time, t);
                EXPECT_EQ(std::string(got[i].attribute), "---w");
            }
        }
    }
    auto check = lib.Get<TansuCheckArchiveFn>("UNARJCheckArchive");
    TempDir tmp;
    WriteBytes(tmp.Path() + "/setup.exe", "MZ" + std::string(7000, '\x60') + ReadBytes(Fixture("m1.arj")));
    WriteBytes(tmp.Path() + "/fake.arj", std::string("\x60\xEA\x20\x00", 4) + std::string(100, 'x'));
    EXPECT_EQ(check(Dos(Fixture("m3.arj")).c_str(), 0), 1);
    EXPECT_EQ(check(Dos(tmp.Path() + "/setup.exe").c_str(), 0), 1);
    EXPECT_EQ(check(Dos(tmp.Path() + "/fake.arj").c_str(), 0), 0);
    EXPECT_EQ(check(Dos(std::string(TANSU_FIXTURE_DIR) + "/unzip32/mixed.zip").c_str(), 0), 0);
    TempDir out;
    Extract("x -p -hk -y", tmp.Path() + "/setup.exe", out.Path());
    EXPECT_EQ(ReadBytes(out.Path() + "/a.txt"), "hello\n");
}

TEST(Unarj32Extract, EveryMethodByteIdenticalToArj) {
    for (const char *name : kMethods) {
        SCOPED_TRACE(name);
        TempDir ours, theirs;
        Extract("x -p -hk -c -y", Fixture(name), ours.Path());
        Shell("cd " + Quote(theirs.Path()) + " && arj x -y " + Quote(Fixture(name)));
        auto peer = Tree(theirs.Path());
        ASSERT_FALSE(peer.empty());
        EXPECT_EQ(Tree(ours.Path()), peer);
        EXPECT_EQ(Arj("t -hk \"" + Dos(Fixture(name)) + "\"").code, kOk);
    }
    // Folder entries: x creates them (also empty ones), e does not.
    TempDir withDirs, noDirs;
    Extract("x -p -hk -y", Fixture("dirs.arj"), withDirs.Path());
    EXPECT_TRUE(fs::is_directory(withDirs.Path() + "/emptydir"));
    EXPECT_EQ(ReadBytes(withDirs.Path() + "/d/f"), "x\n");
    Extract("e -p -hk -y", Fixture("dirs.arj"), noDirs.Path());
    EXPECT_FALSE(fs::exists(noDirs.Path() + "/emptydir"));
    EXPECT_EQ(ReadBytes(noDirs.Path() + "/f"), "x\n");

    TempDir flat;
    Extract("e -p -hk -y", Fixture("m2.arj"), flat.Path());
    auto files = Tree(flat.Path());
    EXPECT_TRUE(files.count("seq.txt") && files.count("bin.dat"));
    EXPECT_FALSE(fs::exists(flat.Path() + "/docs"));
    platform::FileTimes t;
    ASSERT_TRUE(platform::GetFileTimes(Dos(flat.Path() + "/a.txt"), t));
    EXPECT_EQ(t.lastWrite, 1714998896);
}

TEST(Unarj32Extract, InquiryAndOverwriteSwitches) {
    TempDir tmp;
    std::string target = tmp.Path() + "/a.txt";
    auto old = [&](int64_t when) {
        WriteBytes(target, "old");
        platform::FileTimes t;
        t.lastWrite = t.lastAccess = when;
        platform::SetFileTimes(Dos(target), t);
    };
    const int64_t y1980 = platform::DosDateTimeToUnix((1 << 5) | 1, 0), y2030 = 1900000000;
    // A file kept against the user's wish to extract it is reported as skipped (0x8008); one kept
    // because it is newer is what the command asked for.
    struct Case {
        const char *switches;
        int64_t existing;
        int answer;
        bool replaced;
        int code;
    };
    const Case cases[] = {
        {"x -p -hk -jyc+ -jyd+ -jyk+ -jyn+ -jyo+ -ha", y1980, 0, true, kOk},
        {"x -p -hk -c -jyo+ -ha", y2030, 0, true, kOk},  // -c: no time check
        {"x -p -hk -jyo+ -ha", y2030, 0, false, kOk},    // the existing file is newer
        {"x -p -hk -c -jyo- -ha", y1980, platform::IDNO, false, TANSU_ARC_OK_WARNING},
        {"x -p -hk -c -jyo- -ha", y1980, platform::IDYES, true, kOk},
        {"x -p -hk -c -n", y1980, 0, false, TANSU_ARC_OK_WARNING},  // never overwrite
        {"x -p -hk -c -y", y1980, 0, true, kOk},
        {"x -p -hk -c -y -n", y1980, 0, false, TANSU_ARC_OK_WARNING},  // -n wins over -y
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.switches);
        old(c.existing);
        platform::ScriptedAnswerer answers;
        if (c.answer) answers.Answer(c.answer);
        Extract(c.switches, Fixture("m1.arj"), tmp.Path(), " \"a.txt\"", c.code);
        EXPECT_EQ(ReadBytes(target), c.replaced ? "hello\n" : "old");
        EXPECT_EQ(answers.Texts().size(), c.answer ? 1u : 0u);
    }
    // Without -ha a read-only file is kept.
    old(y1980);
    platform::SetFileAttributes(Dos(target), platform::FILE_ATTRIBUTE_READONLY);
    std::string text = Extract("x -p -hk -c -jyo+", Fixture("m1.arj"), tmp.Path(), " \"a.txt\"", TANSU_ARC_OK_WARNING);
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_NE(text.find("a.txt"), std::string::npos);
    Extract("x -p -hk -c -jyo+ -ha", Fixture("m1.arj"), tmp.Path(), " \"a.txt\"");
    EXPECT_EQ(ReadBytes(target), "hello\n");
    // Named members from a response file; a missing name is reported.
    TempDir some;
    WriteBytes(some.Path() + "/r.TMP", "\"docs/seq.txt\"\r\n\"with space/trail .txt\"\r\n");
    Extract("x -p -hk -y", Fixture("m4.arj"), some.Path() + "/d", " @" + Dos(some.Path() + "/r.TMP"));
    EXPECT_EQ(Tree(some.Path() + "/d").size(), 2u);
    Extract("x -p -hk -y", Fixture("m4.arj"), some.Path() + "/d", " \"nope.txt\"", archivers::kErrNotExist);
}

TEST(Unarj32Commands, ListingGarbledAndHostileNames) {
    auto r = Arj("lv -hk \"" + Dos(Fixture("m3.arj")) + "\"");
    EXPECT_EQ(r.code, kOk);
    for (const char *n : {"a.txt", "docs/seq.txt", "docs/deep/bin.dat", "with space/trail .txt"})
        EXPECT_NE(r.text.find(n), std::string::npos) << n;
    EXPECT_EQ(Arj("q \"" + Dos(Fixture("m3.arj")) + "\"").code, archivers::kErrCommandName);

    TempDir out;
    std::string text = Extract("x -p -hk -y", Fixture("garbled.arj"), out.Path(), "", archivers::kErrPassword);
    EXPECT_TRUE(Tree(out.Path()).empty());
    EXPECT_NE(text.find(platform::Sjis("パスワード")), std::string::npos);
    EXPECT_EQ(Arj("t -hk \"" + Dos(Fixture("garbled.arj")) + "\"").code, archivers::kErrPassword);

    TempDir root;
    std::string dest = root.Sub("in/dest");
    text = Extract("x -p -hk -y", Fixture("hostile.arj"), dest, "", TANSU_ARC_OK_WARNING);
    EXPECT_EQ(Tree(root.Path() + "/in"), (std::map<std::string, std::string>{{"dest/evil.txt", "evil\n"},
                                                                             {"dest/abs.txt", "abs\n"},
                                                                             {"dest/drive.txt", "drive\n"},
                                                                             {"dest/a/up.txt", "up\n"},
                                                                             {"dest/表/表.txt", "hyou\n"},
                                                                             {"dest/ok.txt", "ok\n"}}));
    EXPECT_NE(text.find(platform::Sjis("展開先フォルダの外")), std::string::npos);
}

TEST(Unarj32Commands, DamagedArchivesReportErrors) {
    std::string arj = ReadBytes(Fixture("m1.arj"));
    TempDir tmp;
    std::string path = tmp.Path() + "/bad.arj";
    std::size_t seq = arj.find("docs/seq.txt");
    struct Case {
        const char *what;
        std::string data;
    };
    std::string data = arj, header = arj, cut = arj.substr(0, arj.size() * 2 / 3);
    data[seq + 400] ^= 0x20;  // inside the compressed data that follows the header
    header[seq + 2] ^= 0x01;  // the name inside a local header: its CRC no longer matches
    const Case cases[] = {{"data", data}, {"header", header}, {"truncated", cut}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.data);
        auto r = Arj("t -hk \"" + Dos(path) + "\"");
        EXPECT_NE(r.code, kOk) << r.text;
        EXPECT_NE(r.code, TANSU_ARC_OK_WARNING);
        TempDir out;
        r = Arj("x -p -hk -y \"" + Dos(path) + "\" \"" + DosFolder(out.Path()) + "\"");
        EXPECT_NE(r.code, kOk);
        EXPECT_FALSE(fs::exists(out.Path() + "/docs/seq.txt")) << "a damaged member is not left behind";
    }
}

TEST(Unarj32Extract, MissingDestinationIsAskedForUnlessSuppressed) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TempDir tmp;
    std::string dest = tmp.Path() + "/new";
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = box->text().contains(QStringLiteral("作成しますか"));
        box->button(QMessageBox::No)->click();
    });
    Extract("x -p -hk -jyc- -jyo+", Fixture("m0.arj"), dest, "", archivers::kErrUserCancel);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(fs::exists(dest));
    Extract("x -p -hk -jyc+ -jyo+", Fixture("m0.arj"), dest);  // no question
    EXPECT_EQ(ReadBytes(dest + "/a.txt"), "hello\n");
}

namespace {

// The archive with one flag bit more on every member header (header CRCs made right again).
std::string WithMemberFlag(std::string arj, uint8_t flag) {
    std::size_t pos = arj.find("\x60\xEA");
    for (bool main = true; pos + 4 <= arj.size(); main = false) {
        std::size_t size = uint8_t(arj[pos + 2]) | std::size_t(uint8_t(arj[pos + 3])) << 8;
        if (size == 0) break;
        const std::size_t basic = pos + 4;
        auto get32 = [&](std::size_t at) {
            uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(arj[at + std::size_t(i)]);
            return v;
        };
        if (!main) {
            arj[basic + 4] = char(uint8_t(arj[basic + 4]) | flag);
            uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(arj.data() + basic), uInt(size)));
            for (int i = 0; i < 4; ++i) arj[basic + size + std::size_t(i)] = char(crc >> (8 * i));
        }
        std::size_t next = basic + size + 4 + 2;  // no extended headers in the fixtures
        pos = next + (main ? 0 : get32(basic + 12));
    }
    return arj;
}

}  // namespace

TEST(Unarj32Commands, PiecesOfMultiVolumeMembersAreRefused) {
    TempDir tmp;
    struct Case {
        const char *what;
        uint8_t flag;
    };
    const Case cases[] = {{"continues into the next volume", 0x04}, {"continued from the previous volume", 0x08}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = tmp.Path() + "/piece.arj";
        WriteBytes(path, WithMemberFlag(ReadBytes(Fixture("m1.arj")), c.flag));
        auto r = Arj("t -hk \"" + Dos(path) + "\"");
        EXPECT_EQ(r.code, archivers::kErrNotSupport) << r.text;
        EXPECT_NE(r.text.find(platform::Sjis("分割書庫")), std::string::npos) << r.text;
        TempDir out;
        Extract("x -p -hk -y", path, out.Path(), "", archivers::kErrNotSupport);
        EXPECT_TRUE(Tree(out.Path()).empty()) << "no fragment extracted";
    }
}

TEST(Unarj32Extract, LinksExactTimesAndModes) {
    TempDir src, root;
    WriteBytes(src.Path() + "/plink/x.txt", "x\n");
    WriteBytes(src.Path() + "/old.txt", "old\n");
    const int64_t when = 171983655;  // 1975-06-14 13:14:15 UTC: no DOS form, odd second
    platform::FileTimes t;
    t.lastWrite = t.lastAccess = when;
    ASSERT_TRUE(platform::SetFileTimes(Dos(src.Path() + "/old.txt"), t));
    fs::permissions(src.Path() + "/old.txt", fs::perms(0664));
    Shell("cd " + Quote(src.Path()) + " && arj a -r t.arj plink/x.txt old.txt");
    std::string dest = root.Sub("dest"), outside = root.Sub("outside");
    fs::create_directory_symlink("../outside", dest + "/plink");
    mode_t before = ::umask(022);
    std::string text = Extract("x -p -hk -y", src.Path() + "/t.arj", dest, "", TANSU_ARC_OK_WARNING);
    ::umask(before);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_NE(text.find(platform::Sjis(" : シンボリックリンク")), std::string::npos) << text;
    ASSERT_TRUE(platform::GetFileTimes(Dos(dest + "/old.txt"), t));
    EXPECT_EQ(t.lastWrite, when);
    EXPECT_EQ(fs::status(dest + "/old.txt").permissions() & fs::perms::all, fs::perms(0644));
}

TEST(Unarj32Commands, ADamagedTailOutweighsAKeptFile) {
    std::string arj = ReadBytes(Fixture("m1.arj"));
    TempDir tmp;
    const std::string path = tmp.Path() + "/cut.arj";
    WriteBytes(path, arj.substr(0, arj.size() - 8));  // the end-of-archive header is gone
    TempDir out;
    WriteBytes(out.Path() + "/a.txt", "kept");
    auto r = Arj("x -p -hk -c -y -n \"" + Dos(path) + "\" \"" + DosFolder(out.Path()) + "\"");
    EXPECT_NE(r.code, kOk);
    EXPECT_NE(r.code, TANSU_ARC_OK_WARNING) << r.text;
    EXPECT_EQ(ReadBytes(out.Path() + "/a.txt"), "kept");
}

TEST(Unarj32Exports, AWalkThatStopsAtDamageEndsWithItsError) {
    // The member search ends with the error it met, not with the end mark, so that the program
    // can say that the list it shows is incomplete.
    Library lib("UNARJ32.so");
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto open = lib.Get<TansuOpenArchiveFn>("UNARJOpenArchive");
    auto first = lib.Get<TansuFindFirstFn>("UNARJFindFirst");
    auto next = lib.Get<TansuFindNextFn>("UNARJFindNext");
    auto close = lib.Get<TansuCloseArchiveFn>("UNARJCloseArchive");
    std::string arj = ReadBytes(Fixture("m1.arj"));
    TempDir tmp;
    struct Case {
        const char *what;
        std::string data;
        bool damaged;
    };
    std::string header = arj;
    header[arj.find("docs/seq.txt") + 2] ^= 0x01;  // a local header's CRC no longer matches
    const Case cases[] = {{"whole", arj, false}, {"header", header, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.Path() + "/walk.arj";
        WriteBytes(path, c.data);
        TansuArchive arc = open(nullptr, Dos(path).c_str(), 0);
        ASSERT_NE(arc, nullptr);
        MemberInfo info;
        int r = first(arc, "*.*", &info), listed = 0;
        for (; r == 0; r = next(arc, &info)) ++listed;
        close(arc);
        EXPECT_GT(listed, 0);
        if (c.damaged)
            EXPECT_TRUE(r != -1 && r != 0) << r;
        else
            EXPECT_EQ(r, -1);
    }
}
