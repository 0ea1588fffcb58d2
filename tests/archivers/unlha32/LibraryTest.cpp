// The program's LZH command lines, run through the loaded Unlha32.so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "LhaArchive.h"
#include "LhaSession.h"
#include "LhaTestUtil.h"
#include "common/Overwrite.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

using namespace unlha_test;

namespace {

// Each test gets its own scratch folder, source tree and test.lzh, packed by the library itself in
// SetUp. Tests run commands with lib.Run, or with Direct where a question or a hook must be
// answered in this process, and look at the archive through Members.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        src = s / "src";
        WriteFile(src / "readme.txt", Text(5000, 1));
        WriteFile(src / "docs" / "a.txt", Text(20000, 2));
        WriteFile(src / "docs" / "sub" / "b.bin", Binary(30000, 3));
        SetMTime(src / "readme.txt", 1500000000);
        SetMTime(src / "docs" / "a.txt", 1500001000);
        SetMTime(src / "docs" / "sub" / "b.bin", 1500002000);
        // Folder times are set after the files are written, since creating an entry renews its
        // folder's time. Among all five entries b.bin is the newest, which the -t1 tests use.
        SetMTime(src / "docs" / "sub", 1500000200);
        SetMTime(src / "docs", 1500000100);
        arc = s / "test.lzh";
        // The add command of a drop: "base\" "name" lines, a folder as name\*.*.
        Response("drop.txt", {"\"" + DosFolder(src) + "\" \"docs\\*.*\"", "\"" + DosFolder(src) + "\" \"readme.txt\""});
        // The @ file supplies the names, docs before readme.txt, and that becomes the order of the
        // members.
        ASSERT_EQ(lib.Run("u -r2a1o2 -x1 \"" + Dos(arc) + "\" @" + Dos(s / "drop.txt"), &out), 0) << out;
    }
    void Response(const std::string &file, const std::vector<std::string> &lines) {
        std::string text;
        // One Shift-JIS line for each entry, ended by CR LF, in the order given.
        for (auto &l : lines) text += platform::Sjis(l) + "\r\n";
        WriteFile(s / file, text);
    }
    std::vector<std::string> Members() {
        std::vector<std::string> names;
        auto open = lib.Get<TansuOpenArchiveFn>("UnlhaOpenArchive");
        auto first = lib.Get<TansuFindFirstFn>("UnlhaFindFirst");
        auto next = lib.Get<TansuFindNextFn>("UnlhaFindNext");
        auto close = lib.Get<TansuCloseArchiveFn>("UnlhaCloseArchive");
        // The archive is opened anew on every call, so the list shows the file as the last command
        // left it.
        TansuArchive h = open(nullptr, Dos(arc).c_str(), 0);
        // A missing or unreadable archive gives an empty list.
        if (!h) return names;
        MemberInfo info;
        // first and next return 0 as long as they find a member. "*.*" also matches names without
        // a dot, such as "docs\".
        for (int rc = first(h, "*.*", &info); rc == 0; rc = next(h, &info)) names.push_back(info.file_name);
        close(h);
        return names;
    }
    // The command language linked in: questions reach this process's answerer and name hook.
    int Direct(const std::string &utf8, std::string *output = nullptr) {
        std::vector<char> buf(65536, '\0');
        archivers::OutputBuffer text(buf.data(), static_cast<uint32_t>(buf.size()));
        // The loaded library is bypassed on purpose: the answerer and the hook are set in the test
        // program, and this call runs the code linked into the same program.
        int rc = unlha::RunCommand(nullptr, platform::Sjis(utf8), text);
        if (output) *output = platform::Cp932ToUtf8(buf.data());
        return rc;
    }
    Scratch s;
    Library lib;
    fs::path src, arc;
    // Output of the latest command, kept here so that failing checks can print it.
    std::string out;
};

}  // namespace

TEST_F(LibraryTest, DroppedFolderIsAddedWithPathsAndListed) {
    // Folder entries end in a backslash and come before what they hold.
    EXPECT_EQ(Members(),
              (std::vector<std::string>{"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.bin", "readme.txt"}));
    auto open = lib.Get<TansuOpenArchiveFn>("UnlhaOpenArchive");
    auto first = lib.Get<TansuFindFirstFn>("UnlhaFindFirst");
    TansuArchive h = open(nullptr, Dos(arc).c_str(), 0);
    ASSERT_NE(h, nullptr);
    MemberInfo info;
    ASSERT_EQ(first(h, "readme.txt", &info), 0);
    EXPECT_EQ(info.original_size, 5000u);
    EXPECT_LT(info.compressed_size, 5000u);
    EXPECT_STREQ(info.mode, "-lh5-");
    EXPECT_STREQ(info.attribute, "a--w");
    // The ratio is in thousandths, rounded down: 2000 bytes packed from 5000 would give 400.
    EXPECT_EQ(info.ratio, info.compressed_size * 1000 / 5000);
    uint16_t date = info.date, time = info.time;
    // DOS times count in steps of two seconds, so only an even time such as this one comes back
    // exactly.
    EXPECT_EQ(platform::DosDateTimeToUnix(date, time), 1500000000);
    lib.Get<TansuCloseArchiveFn>("UnlhaCloseArchive")(h);
    // 1 means that the file is recognised as an archive; plain text gives 0.
    EXPECT_EQ(lib.Get<TansuCheckArchiveFn>("UnlhaCheckArchive")(Dos(arc).c_str(), 0), 1);
    EXPECT_EQ(lib.Get<TansuCheckArchiveFn>("UnlhaCheckArchive")(Dos(src / "readme.txt").c_str(), 0), 0);

    ASSERT_EQ(lib.Run("l " + Dos(arc), &out), 0);
    EXPECT_NE(out.find("docs\\sub\\b.bin"), std::string::npos) << out;
    fs::path spaced = s / "my files" / "list me.lzh";  // the listing names the archive unquoted
    fs::create_directories(spaced.parent_path());
    fs::copy_file(arc, spaced);
    EXPECT_EQ(lib.Run("l " + Dos(spaced), &out), 0) << out;
    // The total counts entries of both kinds, three files and two folders.
    EXPECT_NE(out.find("5 ファイル"), std::string::npos) << out;
    EXPECT_EQ(lib.Run("t \"" + Dos(arc) + "\"", &out), 0) << out;
}

TEST_F(LibraryTest, ExtractWithAndWithoutPaths) {
    fs::path d1 = s / "out1", d2 = s / "out2";
    ASSERT_EQ(
        lib.Run("x -jf0 -p2 -jyc1 -jyd1 -jyk1 -jyn1 -jyo1 -gf0 -gn0 \"" + Dos(arc) + "\" \"" + DosFolder(d1) + "\""),
        0);
    // Tree compares paths and contents only, so times are checked on their own.
    EXPECT_EQ(Tree(d1), Tree(src));
    EXPECT_EQ(MTime(d1 / "readme.txt"), 1500000000);
    // Writing b.bin renews its folder's time, so the stored one must be set after the folder's
    // contents.
    EXPECT_EQ(MTime(d1 / "docs" / "sub"), 1500000200);

    Response("sel.txt", {"\"docs\\a.txt\"", "\"docs\\sub\\b.bin\""});
    // With e the stored folders are dropped, so both files land directly in out2.
    ASSERT_EQ(
        lib.Run("e -p2 -c -y1 -ga0 -gf0 -gn0 \"" + Dos(arc) + "\" \"" + DosFolder(d2) + "\" @" + Dos(s / "sel.txt")),
        0);
    EXPECT_EQ(ReadFile(d2 / "a.txt"), ReadFile(src / "docs" / "a.txt"));
    EXPECT_EQ(ReadFile(d2 / "b.bin"), ReadFile(src / "docs" / "sub" / "b.bin"));
    EXPECT_FALSE(fs::exists(d2 / "readme.txt"));

    // The viewer's extraction of one member into the work folder.
    fs::path work = s / "work";
    ASSERT_EQ(
        lib.Run("x -+ -c -jf0 -p2 -jyc1 -jyn1 -jyo1 \"" + Dos(arc) + "\" \"" + DosFolder(work) + "\" \"docs\\a.txt\""),
        0);
    // The whole tree is compared, to show that the member keeps its folder and that nothing else
    // was extracted.
    EXPECT_EQ(Tree(work),
              (std::vector<std::pair<std::string, std::string>>{{"docs/a.txt", ReadFile(src / "docs" / "a.txt")}}));
}

TEST_F(LibraryTest, OverwriteSwitches) {
    fs::path d = s / "out";
    // One file goes through all the steps below. It must stay "mine" until the last one, so each
    // step starts from the state that the one before left.
    WriteFile(d / "readme.txt", "mine");
    SetMTime(d / "readme.txt", 1400000000);  // older than the member
    // Shared by every command here, so that the runs differ only in their switches.
    const std::string tail = " \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\" \"readme.txt\"";
    {
        // The scripted answer is reached only in this process, hence Direct and not lib.Run.
        platform::ScriptedAnswerer answers;  // -jyo0 asks; "No"
        answers.Answer(platform::IDNO);
        EXPECT_EQ(Direct("e -p2 -jyo0" + tail, &out), TANSU_ARC_OK_WARNING) << out;
        // Exactly one question for one conflicting file.
        EXPECT_EQ(answers.m_shown.size(), 1u);
        EXPECT_EQ(ReadFile(d / "readme.txt"), "mine");
    }
    EXPECT_EQ(lib.Run("e -p2 -jn -c" + tail), TANSU_ARC_OK_WARNING);
    EXPECT_EQ(ReadFile(d / "readme.txt"), "mine");
    // Without its write bit the file is kept even under -jyo1, and the run ends in a warning.
    fs::permissions(d / "readme.txt", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(lib.Run("e -p2 -jyo1 -ga0" + tail), TANSU_ARC_OK_WARNING);
    EXPECT_EQ(ReadFile(d / "readme.txt"), "mine");
    fs::permissions(d / "readme.txt", fs::perms::owner_write, fs::perm_options::add);
    SetMTime(d / "readme.txt", 1600000000);  // newer: kept without -c
    // Keeping a newer file is a normal outcome and returns 0, unlike the refusals above.
    EXPECT_EQ(lib.Run("e -p2 -jyo1" + tail), 0);
    EXPECT_EQ(ReadFile(d / "readme.txt"), "mine");
    // -c lifts the comparison of times, so the older member now replaces the file.
    EXPECT_EQ(lib.Run("e -p2 -c -jyo1" + tail), 0);
    EXPECT_EQ(ReadFile(d / "readme.txt"), ReadFile(src / "readme.txt"));
}

TEST_F(LibraryTest, DeleteRenameAndArchiveTime) {
    Response("del.txt", {"\"docs\\sub\\b.bin\""});
    ASSERT_EQ(lib.Run("d -p -t1 -gd \"" + Dos(arc) + "\" @" + Dos(s / "del.txt"), &out), 0) << out;
    auto names = Members();
    EXPECT_EQ(std::count(names.begin(), names.end(), "docs\\sub\\b.bin"), 0);
    // With b.bin (1500002000) gone, docs\a.txt at 1500001000 is the latest of what remains.
    EXPECT_EQ(MTime(arc), 1500001000);  // -t1: the newest member left

    // The hook is asked for the new name of a member; here only readme.txt gets one.
    archivers::SetNewNameHook([](std::string_view current) -> std::optional<std::string> {
        if (current == "readme.txt") return std::string("..\\renamed.txt");  // confined to a plain name
        return std::nullopt;
    });
    Response("ren.txt", {"\"readme.txt\""});
    ASSERT_EQ(Direct("n -p \"" + Dos(arc) + "\" @" + Dos(s / "ren.txt"), &out), 0) << out;
    // The hook outlives this test unless it is cleared, and would then answer for later ones.
    archivers::SetNewNameHook(nullptr);
    names = Members();
    // The "..\" in front of the new name must have been dropped.
    EXPECT_EQ(std::count(names.begin(), names.end(), "renamed.txt"), 1) << out;
    EXPECT_EQ(lib.Run("t " + Dos(arc)), 0);

    // A folder takes two lines: "docs" selects its own entry and "docs\*.*" everything below it.
    Response("all.txt", {"\"docs\"", "\"docs\\*.*\"", "\"renamed.txt\""});
    ASSERT_EQ(lib.Run("d -p \"" + Dos(arc) + "\" @" + Dos(s / "all.txt"), &out), 0) << out;
    EXPECT_FALSE(fs::exists(arc));  // nothing left
}

// A rewrite copies every member it keeps, header and data, byte for byte from the old archive.
TEST_F(LibraryTest, DeleteCopiesTheOtherMembersAsStored) {
    // The second archive comes from a fixture, so headers not written by SetUp are copied as well.
    for (const fs::path &from : {arc, fs::path(TANSU_FIXTURE_DIR "/unlha32") / "peer-lh1.lzh"}) {
        SCOPED_TRACE(from.string());
        const std::string original = ReadFile(from);
        const fs::path copy = s / "copy.lzh";
        WriteFile(copy, original);
        unlha::Archive a;
        // Read before the command runs, since the offsets used below belong to the old layout.
        ASSERT_EQ(unlha::ReadArchive(Dos(copy), a), 0);
        ASSERT_GE(a.members.size(), 2u);
        // In test.lzh this is index 2 of 5, the folder entry "docs\sub\".
        const unlha::MemberHeader &gone = a.members[a.members.size() / 2];
        std::string expected = original;
        // The cut runs from the start of the member's header to the end of its data: with a header
        // at 100, data at 150 and 30 packed bytes, 80 bytes go.
        expected.erase(gone.headerOffset, gone.DataOffset() + gone.packedSize - gone.headerOffset);
        ASSERT_EQ(lib.Run("d \"" + Dos(copy) + "\" \"" + std::string(gone.Name()) + "\"", &out), 0) << out;
        // Compared inside EXPECT_TRUE, so a failure does not print two binary files.
        EXPECT_TRUE(ReadFile(copy) == expected);
    }
}

// A plain name selects that member only; a folder's tree is "dir\*.*".
TEST_F(LibraryTest, PlainNameSelectsThatMemberOnly) {
    const std::string original = ReadFile(arc);
    const std::vector<std::string> all = Members();
    // Makes sure that the folder has an entry of its own, without which the first two cases would
    // prove nothing.
    ASSERT_EQ(std::count(all.begin(), all.end(), "docs\\"), 1);
    struct Case {
        const char *name;
        std::vector<std::string> left;
    };
    // What must remain after deleting each name. A trailing backslash makes no difference, a
    // pattern takes the subfolder's entry too but not that of docs, and case is ignored.
    const Case cases[] = {
        {"docs", {"readme.txt", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.bin"}},
        {"docs\\", {"readme.txt", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\b.bin"}},
        {"docs\\sub", {"readme.txt", "docs\\", "docs\\a.txt", "docs\\sub\\b.bin"}},
        {"docs\\*.*", {"readme.txt", "docs\\"}},
        {"DOCS\\A.TXT", {"readme.txt", "docs\\", "docs\\sub\\", "docs\\sub\\b.bin"}},
    };
    for (const Case &c : cases) {
        // Every case deletes from the full archive, so the previous result is overwritten first.
        WriteFile(arc, original);
        ASSERT_EQ(lib.Run(std::string("d \"") + Dos(arc) + "\" \"" + c.name + "\"", &out), 0) << c.name << out;
        std::vector<std::string> left = Members(), want = c.left;
        // Only the set of members matters here, so both lists are sorted.
        std::sort(left.begin(), left.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(left, want) << c.name;
    }
    // Extracting a folder entry by its plain name makes the folder, nothing below it.
    WriteFile(arc, original);
    fs::path d = s / "plain";
    ASSERT_EQ(lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\" docs", &out), 0) << out;
    EXPECT_TRUE(fs::is_directory(d / "docs"));
    EXPECT_TRUE(Tree(d).empty());
}

TEST_F(LibraryTest, RecompressMovesWorkFilesInResponseOrder) {
    fs::path work = s / "work";
    ASSERT_EQ(lib.Run("x -jf0 -p2 -y1 \"" + Dos(arc) + "\" \"" + DosFolder(work) + "\""), 0);
    // The order differs from that in test.lzh, with folders after their files, so the check on
    // Members can tell the two apart.
    Response("order.txt", {"\"readme.txt\"", "\"docs\\sub\\b.bin\"", "\"docs\\a.txt\"", "\"docs\\sub\"", "\"docs\""});
    ASSERT_EQ(lib.Run("m -a1x1o0t1 \"" + Dos(arc) + "\" " + DosFolder(work) + " @" + Dos(s / "order.txt"), &out), 0)
        << out;
    EXPECT_EQ(Members(),
              (std::vector<std::string>{"readme.txt", "docs\\sub\\b.bin", "docs\\a.txt", "docs\\sub\\", "docs\\"}));
    // m removes the files that it has packed.
    EXPECT_TRUE(Tree(work).empty());
    // Extraction gave b.bin its stored time back, so it is again the newest entry.
    EXPECT_EQ(MTime(arc), 1500002000);
    std::string listing;
    lib.Run("l " + Dos(arc), &listing);
    // -o0 selects this method, as MethodsAndLevels also checks.
    EXPECT_NE(listing.find("-lh6-"), std::string::npos) << listing;
    fs::path d = s / "check";
    ASSERT_EQ(lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\""), 0);
    EXPECT_EQ(Tree(d), Tree(src));
}

TEST_F(LibraryTest, UpdateFromEditedCopies) {
    fs::path work = s / "work";
    // Only this file exists in the work folder; the other members must survive without a source.
    WriteFile(work / "docs" / "a.txt", "edited");
    Response("edited.txt", {"\"docs\\a.txt\""});
    ASSERT_EQ(
        lib.Run("a -a1m1c1p1x1o2gd -t1 \"" + Dos(arc) + "\" \"" + DosFolder(work) + "\" @" + Dos(s / "edited.txt"),
                &out),
        0)
        << out;
    // Still five, so the edited file replaced its member and was not added beside it.
    EXPECT_EQ(Members().size(), 5u);
    fs::path d = s / "check";
    ASSERT_EQ(lib.Run("e -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\" \"docs\\a.txt\""), 0);
    EXPECT_EQ(ReadFile(d / "a.txt"), "edited");
    EXPECT_TRUE(fs::exists(work / "docs" / "a.txt"));  // a is not a move
}

TEST_F(LibraryTest, TimesPastTheLevelTwoFieldAreClampedAndReported) {
    // 2200-01-01: past the 32-bit seconds a level-2 header holds; stored modulo 2^32 it would read as 1963.
    fs::path f = s / "future" / "late.txt";
    WriteFile(f, "late");
    SetMTime(f, 7258118400);
    fs::path a = s / "future.lzh";
    ASSERT_EQ(lib.Run("a -h2 \"" + Dos(a) + "\" \"" + DosFolder(f.parent_path()) + "\" late.txt", &out),
              TANSU_ARC_OK_WARNING)
        << out;
    EXPECT_NE(out.find("丸めました"), std::string::npos) << out;
    fs::path d = s / "future-x";
    ASSERT_EQ(lib.Run("x -y1 \"" + Dos(a) + "\" \"" + DosFolder(d) + "\""), 0);
    // The largest unsigned 32-bit value, 4294967295. Extraction has to read the field as unsigned,
    // since as a signed number it would be -1.
    EXPECT_EQ(MTime(d / "late.txt"), int64_t{0xFFFFFFFF});
}

TEST_F(LibraryTest, MethodsAndLevels) {
    struct Case {
        const char *sw;
        const char *method;
    };
    for (Case c : {Case{"-o0", "-lh6-"}, Case{"-o1", "-lh1-"}, Case{"-o2", "-lh5-"}, Case{"-o7", "-lh7-"},
                   Case{"-z1", "-lh0-"}}) {
        // The switch is part of the file names, so no round sees the archive or the folder of
        // another.
        fs::path a = s / (std::string("m") + c.sw + ".lzh");
        ASSERT_EQ(
            lib.Run(std::string("a -x1 -r2 ") + c.sw + " \"" + Dos(a) + "\" \"" + DosFolder(src) + "\" \"*.*\"", &out),
            0)
            << out;
        ASSERT_EQ(lib.Run("l " + Dos(a), &out), 0);
        // The listing covers the whole archive, so this shows that at least one member uses the
        // method; the extraction below checks the contents of all.
        EXPECT_NE(out.find(c.method), std::string::npos) << c.sw << out;
        fs::path d = s / (std::string("x") + c.sw);
        ASSERT_EQ(lib.Run("x -y1 \"" + Dos(a) + "\" \"" + DosFolder(d) + "\""), 0);
        EXPECT_EQ(Tree(d), Tree(src)) << c.sw;
    }
}

TEST_F(LibraryTest, SelfExtractingVariantsRun) {
    fs::path dest = s / "sfx";
    fs::create_directories(dest);
    struct Case {
        const char *sw;
        const char *exe;
    };
    for (Case c : {Case{"s -x0 ", "small"}, Case{"s -x1 ", "large"}, Case{"s -jw ", "desk"}}) {
        // The program takes its name from the archive, so each variant is made from a copy with a
        // name of its own.
        fs::path copy = s / (std::string(c.exe) + ".lzh");
        fs::copy_file(arc, copy);
        ASSERT_EQ(lib.Run(std::string(c.sw) + "-gd \"" + Dos(copy) + "\" \"" + DosFolder(dest) + "\"", &out), 0) << out;
        fs::path exe = dest / (std::string(c.exe) + ".exe");
        ASSERT_TRUE(fs::exists(exe));
        // The finished program must still be recognised and testable as an archive.
        EXPECT_EQ(lib.Get<TansuCheckArchiveFn>("UnlhaCheckArchive")(Dos(exe).c_str(), 0), 1);
        ASSERT_EQ(lib.Run("t " + Dos(exe), &out), 0) << out;
    }
    fs::path runSmall = s / "run-small";
    fs::create_directories(runSmall);
    std::string text;
    // Started without arguments, this variant extracts into the current folder, hence the cd.
    ASSERT_EQ(Shell("cd '" + runSmall.string() + "' && '" + (dest / "small.exe").string() + "'", &text), 0) << text;
    EXPECT_EQ(Tree(runSmall), Tree(src));
    // This variant takes its destination from -d.
    ASSERT_EQ(
        Shell("'" + (dest / "large.exe").string() + "' -d '" + (s / "run-large").string() + "' </dev/null", &text), 0)
        << text;
    EXPECT_EQ(Tree(s / "run-large"), Tree(src));
    ASSERT_EQ(Shell("'" + (dest / "desk.exe").string() + "' </dev/null", &text), 0) << text;
    // The third variant makes a folder beside itself with its own name, desk.exe giving desk.
    EXPECT_EQ(Tree(dest / "desk"), Tree(src));
}

TEST_F(LibraryTest, UnknownCommandsAndSwitchesExplainThemselves) {
    EXPECT_EQ(lib.Run("q \"" + Dos(arc) + "\"", &out), 0x801C);
    // The answer to an unknown command lists the switches; -jyo1 is looked for as a sample.
    EXPECT_NE(out.find("-jyo1"), std::string::npos);
    EXPECT_EQ(lib.Run("x -kq \"" + Dos(arc) + "\"", &out), 0x801C);
    // An unknown switch must be quoted back.
    EXPECT_NE(out.find("-kq"), std::string::npos);
    EXPECT_EQ(lib.Run("l \"" + Dos(s / "missing.lzh") + "\"", &out), 0x8018);
    EXPECT_FALSE(out.empty());
    // A name that matches no member is only a warning, but the message has to say which name it
    // was.
    EXPECT_EQ(lib.Run("e \"" + Dos(arc) + "\" \"" + DosFolder(s / "o") + "\" nothing.txt", &out), TANSU_ARC_OK_WARNING);
    EXPECT_NE(out.find("nothing.txt"), std::string::npos);
}

// Files above a few MiB are compressed while the archive is written, their header completed
// afterwards; one that does not shrink is stored by reading it again. Every header level holds the
// completed sizes and CRC, for us and for lhasa.
TEST_F(LibraryTest, LargeFilesAreCompressedAsTheArchiveIsWritten) {
    const fs::path big = s / "big";
    // 9u << 20 is 9 MiB, large enough for the path under test, and this text shrinks well.
    WriteFile(big / "text.txt", Text(9u << 20, 21));
    std::string noise(9u << 20, '\0');
    std::mt19937 rng(22);
    // Random bytes do not shrink, so this file has to end up stored.
    for (char &c : noise) c = static_cast<char>(rng());
    WriteFile(big / "noise.bin", noise);
    // A small file in the same archive, so that both ways of writing members meet in one run.
    WriteFile(big / "small.txt", Text(3000, 23));
    for (const char *level : {"-h0", "-h1", "-h2"}) {
        const fs::path a = s / (std::string("big") + level + ".lzh");
        ASSERT_EQ(
            lib.Run(std::string("a -o5 ") + level + " \"" + Dos(a) + "\" \"" + DosFolder(big) + "\" \"*.*\"", &out), 0)
            << out;
        ASSERT_EQ(lib.Run("l \"" + Dos(a) + "\"", &out), 0);
        EXPECT_NE(out.find("-lh0-"), std::string::npos) << level << out;  // the noise
        EXPECT_NE(out.find("-lh5-"), std::string::npos) << level << out;
        EXPECT_EQ(lib.Run("t \"" + Dos(a) + "\"", &out), 0) << level << out;
        const fs::path d = s / (std::string("xbig") + level);
        ASSERT_EQ(lib.Run("x -y1 \"" + Dos(a) + "\" \"" + DosFolder(d) + "\""), 0);
        EXPECT_EQ(Tree(d), Tree(big)) << level;
        // The bound is 13.5 MiB, against 18 MiB for the two large files unpacked. The noise needs
        // its full 9 MiB, so the text must shrink below half and no failed attempt at the noise
        // may remain in the file.
        EXPECT_LT(fs::file_size(a), (9u << 20) + (9u << 20) / 2) << level;
        // The second opinion is optional: without lhasa installed the test still passes.
        if (HaveTool("lhasa")) {
            EXPECT_EQ(Shell("lhasa t '" + a.string() + "'", &out), 0) << level << out;
        }
    }
}
