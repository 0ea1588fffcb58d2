// The document with the real libraries from the program folder, against peer archivers.
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "DocTestUtil.h"
#include "archive/TansuDoc.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;
using platform::Sjis;

// Skips the test while a library is not built yet.
#define REQUIRE_LIBRARY(file)                                                                                          \
    do {                                                                                                               \
        if (!LibraryBuilt(file)) GTEST_SKIP() << file << " is not built yet";                                          \
        UseLibraries();                                                                                                \
    } while (0)

namespace {

// Looks only at whether the file exists in TANSU_BIN_DIR and loads nothing. Tests that need two
// libraries call it by hand for the second one.
bool LibraryBuilt(const char *file) { return fs::exists(fs::path(TANSU_BIN_DIR) / file); }

// A fresh native folder under T:\ with three small files and a sub-folder.
class DocFixture : public ::testing::Test {
protected:
    // The folder takes its name from the running test, so tests do not share files. Leftovers of a
    // run that stopped before TearDown are removed first, because an old archive of the same name
    // would otherwise be added to instead of created.
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_dir = TempRoot() + "/" + name;
        fs::remove_all(m_dir);
        fs::create_directories(m_dir + "/src/sub");
        WriteText(m_dir + "/src/a.txt", "alpha\n");
        WriteText(m_dir + "/src/b.txt", "bravo bravo\n");
        // The stem has twelve characters, more than the eight of the short line layout, so an
        // archive holding this file is listed in the long one. The 3000 equal bytes compress very
        // well.
        WriteText(m_dir + "/src/longfilename.txt", std::string(3000, 'x'));
        WriteText(m_dir + "/src/sub/c.txt", "charlie\n");
        // Plain text under an archive's name: the nested archive check in the ZIP test must give
        // its answer without a valid LZH file behind it. It also gets no old time stamp below.
        WriteText(m_dir + "/src/in.lzh", "nested");
        m_src = m_dir + "/src";
        // Old stamps, so that an edit made now is told apart from the member's time.
        Sh(m_src, "touch -d '2001-02-03 04:05:07' a.txt b.txt longfilename.txt sub/c.txt");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Puts the program folder in front of PATH so that the libraries are found there. The change
    // holds for the whole process and outlives the test, which is why the missing library test
    // looks at PATH before it runs.
    void UseLibraries() {
        const std::string path = std::string(TANSU_BIN_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        setenv("PATH", path.c_str(), 1);
    }
    // The command runs inside src, so it has to write to "../" for the result to land in m_dir.
    // The file argument merely builds the returned path. A failing command is recorded without
    // ending the test, and the path is returned all the same.
    std::string Make(const std::string &file, const std::string &command) {
        EXPECT_EQ(Sh(m_src, command), 0) << command;
        return m_dir + "/" + file;
    }
    // The quotes keep a target such as "with blank/a.lzh" in one shell argument. A sub-folder
    // named in the target must exist before the call.
    std::string MakeLzh(const std::string &file = "a.lzh") {
        return Make(file, "lha a '../" + file + "' a.txt b.txt longfilename.txt");
    }
    // Display index of a member (either separator), or -1.
    static std::string Slashed(std::string s) {
        // Member names come back with backslashes, while the tests and the Linux tools write
        // "sub/c.txt"; both sides are compared with forward slashes.
        std::replace(s.begin(), s.end(), '\\', '/');
        return s;
    }
    // A name that is not listed marks the test as failed but gives row 0, not -1, so the caller
    // goes on with a usable index and later failures in the same test may be mere consequences.
    int Find(CTansuDoc &doc, const std::string &name) {
        for (int i = 0; i < doc.GetCount(); ++i)
            if (Slashed(doc.GetFullName(i)) == name) return i;
        ADD_FAILURE() << name << " is not listed";
        return 0;
    }
    // Sorted, so that a comparison shows which members exist and says nothing about their order in
    // the archive. Tests of the order read the rows directly.
    std::vector<std::string> Names(CTansuDoc &doc) {
        std::vector<std::string> names;
        for (int i = 0; i < doc.GetCount(); ++i) names.push_back(Slashed(doc.GetFullName(i)));
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_dir, m_src;
    // Stands in for the user at message boxes. Answers are queued before the call that asks, and
    // the shown texts pile up over the whole test, so later checks count on from the earlier ones
    // or look at the last text.
    platform::ScriptedAnswerer m_answers;
    // The replies of the file dialogs are set before the call under test; the "Shown" members then
    // tell what the dialog was opened with, and the "Runs" counters whether it was opened at all.
    ScriptedDocDialogs m_dialogs;
};

TEST_F(DocFixture, MissingLibraryIsReportedOnceWhenListingAndNeverByTheContentCheck) {
    // The test needs a library that cannot be found. Once an earlier test in this process has put
    // the program folder into PATH, a built library would be found, so there is nothing to test.
    if (LibraryBuilt("Unlha32.so") &&
        std::string(std::getenv("PATH") ? std::getenv("PATH") : "").find(TANSU_BIN_DIR) != std::string::npos)
        GTEST_SKIP();
    WriteText(m_dir + "/a.lzh", "not really an archive");
    WriteText(m_dir + "/data.bin", "not really an archive");
    WriteText(m_dir + "/noext", "x");
    CTansuDoc doc;
    // Neither name claims to be an LZH archive, so a failure to recognise them stays silent. The
    // .lzh name further down leads to the listing, and there the missing library is reported.
    EXPECT_FALSE(doc.OnOpenDocument(Dos(m_dir + "/data.bin")));
    EXPECT_FALSE(doc.OnOpenDocument(Dos(m_dir + "/noext")));
    EXPECT_TRUE(m_answers.Texts().empty());
    EXPECT_FALSE(doc.OnOpenDocument(Dos(m_dir + "/a.lzh")));
    ASSERT_EQ(m_answers.Texts(), std::vector<std::string>{Sjis("Unlha32.DLL が見つかりません。")});
    EXPECT_EQ(m_answers.m_shown[0].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // A failed open leaves the document without an archive kind.
    EXPECT_STREQ(doc.GetKindName(), "None");

    EXPECT_FALSE(doc.OnOpenDocument(Dos(m_dir + "/missing.lzh")));
    // The text about the library is still in the list, hence the look at the last entry.
    EXPECT_EQ(m_answers.Texts().back(), Sjis("指定されたファイルは存在しません"));
}

TEST_F(DocFixture, OpensPeerArchivesWithKindCountAndLines) {
    REQUIRE_LIBRARY("Unlha32.so");
    const std::string lzh = MakeLzh();
    // The same bytes under a name that says nothing and under an upper-case extension: the first
    // must be recognised by its content, the second regardless of case.
    fs::copy_file(lzh, m_dir + "/data.bin");
    fs::copy_file(lzh, m_dir + "/UPPER.LZH");
    HintRecorder view;
    CTansuDoc doc;
    doc.AddView(&view);
    struct Case {
        std::string file, kind;
    };
    // One document opens all three in turn without being closed in between, so each open must
    // replace the former list; a count of 3 shows that members do not add up.
    for (const Case &c : {Case{"a.lzh", "LHA"}, Case{"data.bin", "LHA"}, Case{"UPPER.LZH", "LHA"}}) {
        ASSERT_TRUE(doc.OnOpenDocument(Dos(m_dir + "/" + c.file))) << c.file;
        EXPECT_EQ(doc.GetKindName(), c.kind) << c.file;
        EXPECT_EQ(doc.GetCount(), 3);
        EXPECT_EQ(doc.GetPathName(), Dos(m_dir + "/" + c.file));
    }
    // One hint of value 1 for each of the three successful opens, and no further ones.
    EXPECT_EQ(view.hints, (std::vector<int>{1, 1, 1}));
    // A name without a dot is no archive, whatever it holds.
    fs::copy_file(lzh, m_dir + "/noext");
    EXPECT_FALSE(doc.OnOpenDocument(Dos(m_dir + "/noext")));
    EXPECT_TRUE(m_answers.Texts().empty());
    ASSERT_TRUE(doc.OnOpenDocument(Dos(m_dir + "/a.lzh")));
    EXPECT_EQ(doc.m_archiveSize, fs::file_size(lzh));
    // One long name puts every line of the archive into the long layout.
    const int a = Find(doc, "a.txt");
    const std::string line = doc.FormatLine(a, 1);
    // The long layout pads the stem to 14 columns, then come the extension and a blank: 14 + 4 + 1
    // = 19.
    EXPECT_EQ(line.substr(0, 19), "a             .txt ");
    // The size is right-aligned in ten columns; "alpha" with its newline has 6 bytes.
    EXPECT_EQ(line.substr(19, 10), "         6");
    // With 0 as second argument the long name has no effect: 8 columns of stem, 4 of extension, a
    // blank, 8 columns of size and a blank make 22.
    EXPECT_EQ(std::string(doc.FormatLine(a, 0)).substr(0, 22), "a       .txt        6 ");
    EXPECT_TRUE(m_answers.Texts().empty());
}

TEST_F(DocFixture, OpensZipAndArjAlsoSelfExtracting) {
    REQUIRE_LIBRARY("UNZIP32.so");
    if (!LibraryBuilt("UNARJ32.so")) GTEST_SKIP() << "UNARJ32.so is not built yet";
    Make("a.zip", "zip -q ../a.zip a.txt b.txt sub/c.txt");
    Make("a.arj", "arj a ../a.arj a.txt b.txt");
    // Self-extracting forms: a program stub in front of the archive.
    Make("x", "arj a -je ../x a.txt b.txt");
    // The archive is built without an extension and renamed afterwards, so that it is opened under
    // an .exe name like the ZIP form.
    fs::rename(m_dir + "/x", m_dir + "/asfx.exe");
    // Needs the a.zip made above. Putting a program in front shifts everything the ZIP directory
    // points to, and zip -A corrects these offsets to fit the joined file.
    Make("setup.exe", "cat /bin/true ../a.zip > ../setup.exe && zip -qA ../setup.exe");
    CTansuDoc doc;
    struct Case {
        std::string file, kind;
        int count;
    };
    for (const Case &c : {Case{"a.zip", "PKZIP", 3}, Case{"a.arj", "ARJ", 2}, Case{"setup.exe", "ZIP-SFX", 3},
                          Case{"asfx.exe", "ARJ-SFX", 2}}) {
        ASSERT_TRUE(doc.OnOpenDocument(Dos(m_dir + "/" + c.file))) << c.file;
        EXPECT_EQ(doc.GetKindName(), c.kind) << c.file;
        EXPECT_EQ(doc.GetCount(), c.count) << c.file;
        const int b = Find(doc, "b.txt");
        // No member here has a long name, so the stem takes 8 columns even with 1 as second
        // argument: 8 + 4 + 1 + 10 = 23. The 12 is the size of "bravo bravo" with its newline.
        EXPECT_EQ(std::string(doc.FormatLine(b, 1)).substr(0, 23), "b       .txt         12") << c.file;
        // 04:05:07 on disk: the archivers round it to an even second, down or up.
        EXPECT_EQ(doc.GetEntry(b).DateText(), "2001-02-03") << c.file;
        // The last digit is cut off, so 04:05:06 and 04:05:08 both pass.
        EXPECT_EQ(doc.GetEntry(b).TimeText().substr(0, 7), "04:05:0") << c.file;
    }
    ASSERT_TRUE(doc.OnOpenDocument(Dos(m_dir + "/a.zip")));
    // The directory part keeps the backslash form and its trailing separator, unlike the name
    // given to Find.
    EXPECT_EQ(doc.GetDirectoryPart(Find(doc, "sub/c.txt")), "sub\\");
    EXPECT_TRUE(m_answers.Texts().empty());
}

TEST_F(DocFixture, ExtractsCursorTaggedOrWholeArchive) {
    REQUIRE_LIBRARY("Unlha32.so");
    const std::string lzh = Make("a.lzh", "lha a ../a.lzh a.txt b.txt sub/c.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(lzh)));
    const std::string out1 = m_dir + "/out1", out2 = m_dir + "/out2", out3 = m_dir + "/out3";
    for (const std::string &d : {out1, out2, out3}) fs::create_directories(d);
    // Nothing tagged: the cursor member alone.
    ASSERT_TRUE(doc.ExtractMembers(Dos(out1), Find(doc, "b.txt"), false, true, true));
    EXPECT_EQ(ReadText(out1 + "/b.txt"), "bravo bravo\n");
    EXPECT_FALSE(fs::exists(out1 + "/a.txt"));
    // Some tagged: through a response file, which is gone afterwards.
    doc.ToggleTag(Find(doc, "a.txt"));
    doc.ToggleTag(Find(doc, "sub/c.txt"));
    // The destination may end in a backslash or not. Since there are tags, they decide what is
    // extracted, and the cursor argument is not what selects.
    ASSERT_TRUE(doc.ExtractMembers(Dos(out2) + "\\", 0, false, true, true));
    EXPECT_EQ(ReadText(out2 + "/a.txt"), "alpha\n");
    EXPECT_EQ(ReadText(out2 + "/sub/c.txt"), "charlie\n");
    EXPECT_FALSE(fs::exists(out2 + "/b.txt"));
    // All tagged, without paths.
    doc.TagAllOrNone();
    // Two of three members are tagged beforehand, so the first call clears the tags and this one
    // sets all of them. With a single call nothing would be tagged and the cursor member alone
    // would be extracted.
    EXPECT_EQ(doc.TagAllOrNone(), 3);
    ASSERT_TRUE(doc.ExtractMembers(Dos(out3), 0, false, false, true));
    // The fourth argument was false, so c.txt lies directly in out3 and not in out3/sub.
    EXPECT_TRUE(fs::exists(out3 + "/a.txt") && fs::exists(out3 + "/b.txt") && fs::exists(out3 + "/c.txt"));
    // Temporary files of the document start with TNS; one left in the temp root would be a
    // response file that was not removed.
    for (auto &f : fs::directory_iterator(TempRoot()))
        EXPECT_NE(f.path().filename().string().substr(0, 3), "TNS") << f.path();
    EXPECT_TRUE(m_answers.Texts().empty());
}

// Options for one test; the defaults come back afterwards.
class OptionsScope {
public:
    // Takes a plain function pointer, so the lambdas passed in cannot capture anything. The change
    // is made on a copy of the current options, which is then stored as a whole; fields the lambda
    // leaves alone keep their values.
    explicit OptionsScope(void (*change)(ArchiveOptions &)) : m_saved(AppSettings::Global().GetArchiveOptions()) {
        ArchiveOptions o = m_saved;
        change(o);
        AppSettings::Global().SetArchiveOptions(o);
    }
    // Runs as well when a failed ASSERT leaves the test early, so changed global options do not
    // reach the next test.
    ~OptionsScope() { AppSettings::Global().SetArchiveOptions(m_saved); }

private:
    // A copy by value, taken before the change; a reference would follow the global options and
    // have nothing to restore.
    ArchiveOptions m_saved;
};

TEST_F(DocFixture, ExtractionHonoursTheOverwriteSetting) {
    REQUIRE_LIBRARY("Unlha32.so");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(MakeLzh())));
    const std::string out = m_dir + "/out";
    fs::create_directories(out);
    WriteText(out + "/a.txt", "old copy\n");
    // The copy on disk is from 2000 and the member from 2001. The member is therefore the newer
    // one, and a surviving old copy can only come from the setting.
    Sh(out, "touch -d 2000-01-01 a.txt");
    {
        // The existing file stays as it is, yet the extraction counts as a success.
        OptionsScope never([](ArchiveOptions &o) { o.OverWriteMode = 2; });
        EXPECT_TRUE(doc.ExtractMembers(Dos(out), Find(doc, "a.txt"), false, true, true));
        EXPECT_EQ(ReadText(out + "/a.txt"), "old copy\n");
    }
    {
        // Same files, other mode: now the older copy on disk gives way to the member.
        OptionsScope newer([](ArchiveOptions &o) { o.OverWriteMode = 0; });
        EXPECT_TRUE(doc.ExtractMembers(Dos(out), Find(doc, "a.txt"), false, true, true));
        EXPECT_EQ(ReadText(out + "/a.txt"), "alpha\n");
    }
}

TEST_F(DocFixture, ArjExtractionHonoursNeverOverwrite) {
    REQUIRE_LIBRARY("UNARJ32.so");
    const std::string arj = Make("a.arj", "arj a ../a.arj a.txt b.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(arj)));
    const std::string out = m_dir + "/out";
    fs::create_directories(out);
    WriteText(out + "/a.txt", "old copy\n");
    Sh(out, "touch -d 2000-01-01 a.txt");
    // Declared in the test body and not in a block, so the setting holds for both extractions
    // below.
    OptionsScope never([](ArchiveOptions &o) { o.OverWriteMode = 2; });
    doc.TagAllOrNone();
    EXPECT_TRUE(doc.ExtractMembers(Dos(out), 0, false, true, false));
    EXPECT_EQ(ReadText(out + "/a.txt"), "old copy\n");
    // The refusal concerns a.txt alone; b.txt did not exist in the destination and is still
    // written.
    EXPECT_EQ(ReadText(out + "/b.txt"), "bravo bravo\n");
    // Questions suppressed: still never overwritten.
    EXPECT_TRUE(doc.ExtractMembers(Dos(out), 0, false, true, true));
    EXPECT_EQ(ReadText(out + "/a.txt"), "old copy\n");
}

TEST_F(DocFixture, HeaderCheckRejectsNonArchivesAndEmptyArchivesDoNotOpen) {
    REQUIRE_LIBRARY("Unlha32.so");
    // Two files with an archive's extension and no archive inside: 200 equal letters, and a single
    // zero byte. With the header check left at its default, both fail to open without a message.
    WriteText(m_dir + "/bad.lzh", std::string(200, 'q'));
    WriteText(m_dir + "/empty.lzh", std::string(1, '\0'));
    CTansuDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(Dos(m_dir + "/bad.lzh")));
    EXPECT_FALSE(doc.OnOpenDocument(Dos(m_dir + "/empty.lzh")));
    EXPECT_TRUE(m_answers.Texts().empty());
    // The check does not change the outcome for bad.lzh, which fails either way; it adds the
    // message and the beep.
    OptionsScope check([](ArchiveOptions &o) { o.CheckHeaderCRC = 1; });
    EXPECT_FALSE(doc.OnOpenDocument(Dos(m_dir + "/bad.lzh")));
    ASSERT_EQ(m_answers.Texts(), std::vector<std::string>{Sjis("指定されたファイルは書庫ではありません。")});
    EXPECT_EQ(m_answers.m_shown[0].flags & platform::MB_ICONMASK, platform::MB_ICONSTOP);
    EXPECT_EQ(m_answers.m_beeps, std::vector<unsigned>{platform::MB_ICONSTOP});
    // The check is still switched on here: a real archive passes it, and the same document can be
    // used after the refusals.
    ASSERT_TRUE(doc.OnOpenDocument(Dos(MakeLzh())));
    EXPECT_EQ(doc.GetCount(), 3);
}

TEST_F(DocFixture, FreeSpaceCheckRefusesAnExactFit) {
    REQUIRE_LIBRARY("Unlha32.so");
    WriteText(m_src + "/empty.txt", "");
    const std::string lzh = Make("e.lzh", "lha a ../e.lzh empty.txt a.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(lzh)));
    // A drive without any free space: an empty member fits exactly, and is refused.
    platform::InitDrives({{'Q', "/proc"}});
    EXPECT_FALSE(doc.ExtractMembers("Q:\\", Find(doc, "empty.txt"), false, true, true));
    // The usual drive mapping must be back before Dos() is used for the second extraction. The
    // check above is an EXPECT, which does not return on failure, so this line is reached in any
    // case.
    platform::InitDrives();
    ASSERT_EQ(m_answers.Texts().size(), 1u);
    EXPECT_EQ(m_answers.Texts()[0],
              Sjis("解凍サイズ : 0 ﾊﾞｲﾄ, 空き容量 : 0 ﾊﾞｲﾄ\n解凍先ドライブに十分な空きがありません。"));
    EXPECT_EQ(m_answers.m_shown[0].flags & platform::MB_ICONMASK, platform::MB_ICONEXCLAMATION);
    fs::create_directories(m_dir + "/out");
    // The same member extracts on a drive with room, so the refusal was due to the space and not
    // to the empty file.
    EXPECT_TRUE(doc.ExtractMembers(Dos(m_dir + "/out"), Find(doc, "empty.txt"), false, true, true));
    EXPECT_TRUE(fs::exists(m_dir + "/out/empty.txt"));
}

// Switch combinations the other tests do not reach, each run through the real library.
TEST_F(DocFixture, LzhSwitchCombinationsRunThroughTheLibrary) {
    REQUIRE_LIBRARY("Unlha32.so");
    const std::string lzh = MakeLzh();
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(lzh)));
    // Stays in force to the end of the test, so the extraction, the self-extracting archives,
    // adding, deleting and recompressing all run with these options.
    OptionsScope options([](ArchiveOptions &o) {
        o.NoReplaceReadOnly = 1;
        o.GraphType = 1;
        o.OverWriteMode = 0;
        o.NoInquiryMkDir = o.NoInquiryRemove = o.NoInquiryNewName = o.NoInquiryDiskSpace = 1;
        o.UseTimeStump = 1;
        o.PackArchive = 1;
        o.ArchType = 2;
    });
    fs::create_directories(m_dir + "/out");
    EXPECT_TRUE(doc.ExtractMembers(Dos(m_dir + "/out"), Find(doc, "a.txt"), true, false, false));
    EXPECT_EQ(ReadText(m_dir + "/out/a.txt"), "alpha\n");
    // Type 0 is covered by the test that opens the result. Each type gets its own folder because
    // all of them write the same name, a.lzh becoming a.exe.
    for (int type : {1, 2}) {
        const std::string folder = m_dir + "/sfx" + std::to_string(type);
        fs::create_directories(folder);
        doc.MakeSfx(Dos(folder), type);
        EXPECT_TRUE(fs::exists(folder + "/a.exe")) << type;
    }
    WriteText(m_src + "/moved.txt", std::string(500, 'm'));
    // The first value selects the method. In the tests here 0 gives -lh6-, 2 gives -lh1- and 3
    // gives -lh0-. Unlike the replies of the next adding test, these also have the source file
    // deleted.
    m_dialogs.m_add = {2, 0, 1, 1, -1, ""};
    // A drop list starts with the folder, a backslash and a quote in front of the first name, as
    // in src\"moved.txt; the names after it are relative to that folder.
    ASSERT_TRUE(doc.AddFiles({Dos(m_src) + "\\\"moved.txt"}));
    EXPECT_FALSE(fs::exists(m_src + "/moved.txt"));
    EXPECT_STREQ(doc.GetEntry(Find(doc, "moved.txt")).m_method, "-lh1-");
    // Nothing is tagged, so the cursor member is the one deleted.
    doc.DeleteMembers(Find(doc, "b.txt"));
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"a.txt", "longfilename.txt", "moved.txt"}));
    m_dialogs.m_recompress = {0, 1, 1, 1};
    doc.OnRecompress();
    EXPECT_STREQ(doc.GetEntry(Find(doc, "longfilename.txt")).m_method, "-lh6-");
    // Two independent programs read the result, so an error that the library makes alike in
    // writing and reading does not go unnoticed.
    EXPECT_EQ(Sh(m_dir, "lhasa t a.lzh"), 0);
    EXPECT_EQ(Sh(m_dir, "7zz t a.lzh"), 0);
    // The front() behind the check is evaluated on failure only, when the list has at least one
    // text.
    EXPECT_TRUE(m_answers.Texts().empty()) << m_answers.Texts().front();
}

TEST_F(DocFixture, ZipAndArjSwitchCombinationsRunThroughTheLibraries) {
    REQUIRE_LIBRARY("UNZIP32.so");
    if (!LibraryBuilt("UNARJ32.so")) GTEST_SKIP() << "UNARJ32.so is not built yet";
    const std::string zip = Make("a.zip", "zip -q ../a.zip a.txt b.txt");
    const std::string arj = Make("a.arj", "arj a ../a.arj a.txt b.txt");
    fs::create_directories(m_dir + "/out");
    WriteText(m_dir + "/out/a.txt", "old copy\n");
    Sh(m_dir + "/out", "touch -d 2000-01-01 a.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(zip)));
    {
        OptionsScope never([](ArchiveOptions &o) { o.OverWriteMode = 2; });
        EXPECT_TRUE(doc.ExtractMembers(Dos(m_dir + "/out"), Find(doc, "a.txt"), true, false, true));
        EXPECT_EQ(ReadText(m_dir + "/out/a.txt"), "old copy\n");
    }
    {
        OptionsScope newer([](ArchiveOptions &o) { o.OverWriteMode = 0; });
        EXPECT_TRUE(doc.ExtractMembers(Dos(m_dir + "/out"), Find(doc, "a.txt"), false, false, true));
        EXPECT_EQ(ReadText(m_dir + "/out/a.txt"), "alpha\n");
    }
    std::optional<std::string> text = doc.GetListText();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("b.txt"), std::string::npos);

    // The open document changes from ZIP to ARJ, so the calls below must go to the other library.
    ASSERT_TRUE(doc.OnOpenDocument(Dos(arj)));
    EXPECT_TRUE(doc.ExtractMembers(Dos(m_dir + "/out"), Find(doc, "b.txt"), true, false, true));
    EXPECT_EQ(ReadText(m_dir + "/out/b.txt"), "bravo bravo\n");
    text = doc.GetListText();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("b.txt"), std::string::npos);
    // Answers the question whether to test; the result is then the last text shown.
    m_answers.Answer(platform::IDYES);
    doc.OnTestArchive();
    EXPECT_EQ(m_answers.Texts().back(), Sjis("書庫は正常です。"));
    EXPECT_FALSE(doc.HasEditedCopies());  // never for ARJ
}

TEST_F(DocFixture, ZipExtractionWithPathsCreatesMemberFoldersFirst) {
    REQUIRE_LIBRARY("UNZIP32.so");
    const std::string zip = Make("a.zip", "zip -q ../a.zip a.txt sub/c.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(zip)));
    // Only out exists. The member's folder sub has to be made by the extraction itself.
    fs::create_directories(m_dir + "/out");
    ASSERT_TRUE(doc.ExtractMembers(Dos(m_dir + "/out"), Find(doc, "sub/c.txt"), true, true, true));
    EXPECT_EQ(ReadText(m_dir + "/out/sub/c.txt"), "charlie\n");
}

TEST_F(DocFixture, DeletesMembersAndClosesWhenNoneRemain) {
    REQUIRE_LIBRARY("Unlha32.so");
    const std::string lzh = MakeLzh();
    CTansuDoc doc;
    int closed = 0;
    // The document asks for the archive to be closed by posting a command and does not close it
    // itself. The counter also shows that deleting some of the members posts nothing.
    doc.SetCommandPoster([&](int id) {
        if (id == kCmdCloseArchive) ++closed;
    });
    ASSERT_TRUE(doc.OnOpenDocument(Dos(lzh)));
    doc.ToggleTag(Find(doc, "a.txt"));
    doc.ToggleTag(Find(doc, "longfilename.txt"));
    // The two tagged members go, whatever the cursor argument says; b.txt stays.
    doc.DeleteMembers(0);
    EXPECT_EQ(Names(doc), std::vector<std::string>{"b.txt"});
    const std::string listing = ShOut(m_dir, "lhasa l a.lzh");
    EXPECT_EQ(listing.find("a.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("b.txt"), std::string::npos) << listing;
    EXPECT_EQ(Sh(m_dir, "lhasa t a.lzh"), 0);
    // The tags went with their members, so this removes row 0, b.txt, the last one. One close
    // command in total is expected after it.
    doc.DeleteMembers(0);
    EXPECT_EQ(closed, 1);
}

TEST_F(DocFixture, AddsDroppedFilesAndFoldersToAnOpenArchive) {
    REQUIRE_LIBRARY("Unlha32.so");
    const std::string lzh = Make("a.lzh", "lha a ../a.lzh a.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(lzh)));
    m_dialogs.m_add = {0, 1, 0, 0, -1, ""};
    const std::string base = Dos(m_src) + "\\";
    // A loose file and a whole folder in one drop; a folder is written as its name followed by
    // \*.*.
    ASSERT_TRUE(doc.AddFiles({base + "\"b.txt", "sub\\*.*"}));
    // These are the values the dialog opens with, taken from the settings. They are separate from
    // the reply in m_add, whose first value 0 leads to -lh6- below.
    EXPECT_EQ(m_dialogs.m_addShown.method, 1);  // ArchType
    EXPECT_EQ(m_dialogs.m_addShown.savePath, 1);
    EXPECT_EQ(m_dialogs.m_addShown.deleteSource, 0);
    const std::string listing = ShOut(m_dir, "lhasa v a.lzh");
    EXPECT_NE(listing.find("b.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("c.txt"), std::string::npos) << listing;
    EXPECT_EQ(Sh(m_dir, "lhasa t a.lzh"), 0);
    EXPECT_GE(doc.GetCount(), 3);
    // The method of the add dialog: LHA v2.6x compatible.
    ASSERT_TRUE(doc.AddFiles({base + "\"longfilename.txt"}));
    EXPECT_STREQ(doc.GetEntry(Find(doc, "longfilename.txt")).m_method, "-lh6-");
    // This reply does not ask for the sources to be deleted, so the added file remains.
    EXPECT_TRUE(fs::exists(m_src + "/b.txt"));
}

TEST_F(DocFixture, AddingToZipIsRefused) {
    REQUIRE_LIBRARY("UNZIP32.so");
    const std::string zip = Make("a.zip", "zip -q ../a.zip a.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(zip)));
    EXPECT_FALSE(doc.AddFiles({Dos(m_src) + "\\\"b.txt"}));
    EXPECT_EQ(m_answers.Texts(), std::vector<std::string>{Sjis("書庫への追加は LHA 形式のみサポートしています。")});
    // The refusal comes before the add dialog, so the user is not asked for options that cannot be
    // used.
    EXPECT_EQ(m_dialogs.m_addRuns, 0);
}

TEST_F(DocFixture, DroppingOnAnEmptyDocumentCreatesANewArchive) {
    REQUIRE_LIBRARY("Unlha32.so");
    CTansuDoc doc;
    doc.OnNewDocument();
    const std::string base = Dos(m_src) + "\\";
    // Cancel in the save dialog ends the operation.
    EXPECT_FALSE(doc.AddFiles({base + "\"sub\\*.*"}));
    EXPECT_EQ(m_dialogs.m_saveShown.title, Sjis("書庫の新規作成"));
    EXPECT_EQ(m_dialogs.m_saveShown.filter, Sjis("書庫 ﾌｧｲﾙ (*.lzh) | *.lzh ||"));
    EXPECT_EQ(m_dialogs.m_saveShown.defaultExt, "lzh");
    EXPECT_EQ(m_dialogs.m_saveShown.initialFolder, Dos(m_src));
    // The proposal comes from the first dropped item, here the folder sub. Cancelling ends the
    // operation before the add dialog, as the run counter shows.
    EXPECT_EQ(m_dialogs.m_saveShown.proposedName, "sub.lzh");
    EXPECT_EQ(m_dialogs.m_addRuns, 0);

    WriteText(m_src + "/read.me.txt", "r\n");
    m_dialogs.m_saveAnswer = Dos(m_dir + "/new.lzh");
    ASSERT_TRUE(doc.AddFiles({base + "\"read.me.txt", "a.txt"}));
    // Only the last extension is replaced: read.me.txt becomes read.me.lzh, not read.lzh.
    EXPECT_EQ(m_dialogs.m_saveShown.proposedName, "read.me.lzh");
    EXPECT_STREQ(doc.GetKindName(), "LHA");
    // After adding, the document is open on the new archive, with no separate open by the caller.
    EXPECT_EQ(doc.GetPathName(), Dos(m_dir + "/new.lzh"));
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"a.txt", "read.me.txt"}));
    EXPECT_EQ(Sh(m_dir, "lhasa t new.lzh"), 0);
}

TEST_F(DocFixture, TestsArchivesAndReportsZipFailures) {
    REQUIRE_LIBRARY("UNZIP32.so");
    // The -X option leaves out extra fields, so the compressed data starts right behind the name
    // in the local header. The offset used for the damage relies on this.
    const std::string zip = Make("a.zip", "zip -qX ../a.zip a.txt longfilename.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(zip)));
    m_answers.Answer(platform::IDYES);
    doc.OnTestArchive();
    ASSERT_EQ(m_answers.Texts().size(), 2u);
    EXPECT_EQ(m_answers.Texts()[0], Sjis("書庫の完全性をテストしますか？"));
    EXPECT_EQ(m_answers.Texts()[1], Sjis("書庫は正常です。"));
    EXPECT_EQ(m_answers.m_shown[1].flags & platform::MB_ICONMASK, platform::MB_ICONINFORMATION);

    // Damage the compressed data of the long member (its local header stays intact).
    {
        const std::string bytes = ReadText(zip);
        // The name has 16 characters, so the sum is the first byte of the compressed data; the
        // write starts two bytes further on.
        const std::size_t data = bytes.find("longfilename.txt") + 16;  // first hit: the local header
        // Opened for reading and writing, the file is changed in place and not cut off. The block
        // closes it, so the damage is on disk before the test of the archive runs.
        std::fstream f(zip, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(data + 2));
        f.write("\x55\xaa\x55\xaa", 4);
    }
    m_answers.Answer(platform::IDYES);
    doc.OnTestArchive();
    ASSERT_EQ(m_answers.Texts().size(), 4u);
    char code[16];
    // At least four hex digits and an h, so 26 would show as 001ah. The code is taken from the
    // document because its value depends on the library.
    std::snprintf(code, sizeof code, "%04xh", static_cast<unsigned>(doc.LastLibraryResult()));
    EXPECT_EQ(m_answers.Texts()[3], Sjis("      エラーコード: ") + code + Sjis("\n UNZIP.DLL がエラーを返しました。"));
    EXPECT_EQ(m_answers.m_shown[3].flags & platform::MB_ICONMASK, platform::MB_ICONSTOP);

    m_answers.Answer(platform::IDNO);
    doc.OnTestArchive();
    // Answering No adds the question alone: four texts before, five now.
    EXPECT_EQ(m_answers.Texts().size(), 5u);
}

TEST_F(DocFixture, ListTextUsesCrLf) {
    REQUIRE_LIBRARY("Unlha32.so");
    // The blank in the folder name checks that the archive's path stays in one piece on its way to
    // the library.
    fs::create_directories(m_dir + "/with blank");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(MakeLzh("with blank/a.lzh"))));
    const std::optional<std::string> text = doc.GetListText();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("longfilename.txt"), std::string::npos);
    // Visits each line feed and looks at the character before it; a single bare one fails the
    // test.
    for (std::size_t i = text->find('\n'); i != std::string::npos; i = text->find('\n', i + 1))
        EXPECT_EQ((*text)[i - 1], '\r');
}

TEST_F(DocFixture, MakesSelfExtractingArchiveThatOpensAndRecompressesToLzh) {
    REQUIRE_LIBRARY("Unlha32.so");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(MakeLzh("setup.lzh"))));
    fs::create_directories(m_dir + "/sfx");
    doc.MakeSfx(Dos(m_dir + "/sfx"), 0);
    const std::string exe = m_dir + "/sfx/setup.exe";
    ASSERT_TRUE(fs::exists(exe));
    ASSERT_TRUE(doc.OnOpenDocument(Dos(exe)));
    EXPECT_STREQ(doc.GetKindName(), "LHA-SFX");
    EXPECT_EQ(doc.GetCount(), 3);

    // A file under the new name is kept unless the user says to replace it; replaced, it is not added to.
    Make("x", "lha a ../sfx/setup.LZH sub/c.txt");
    const std::string unrelated = ReadText(m_dir + "/sfx/setup.LZH");
    const std::string exeBytes = ReadText(exe);
    const std::string question = Dos(m_dir + "/sfx/setup.LZH") + Sjis(" は既に存在します。\n上書きしますか？");
    m_dialogs.m_recompress = {3, 1, 0, 0};
    m_answers.Answer(platform::IDNO);
    doc.OnRecompress();
    ASSERT_EQ(m_answers.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(ReadText(m_dir + "/sfx/setup.LZH"), unrelated);
    // After a No, neither file has changed and the document still belongs to the .exe.
    EXPECT_EQ(ReadText(exe), exeBytes);
    EXPECT_EQ(doc.GetPathName(), Dos(exe));
    m_answers.Answer(platform::IDYES);
    doc.OnRecompress();
    EXPECT_EQ(m_answers.Texts(), (std::vector<std::string>{question, question}));
    EXPECT_EQ(m_dialogs.m_recompressShown.method, 1);
    EXPECT_EQ(m_dialogs.m_recompressShown.applySort, 1);
    EXPECT_EQ(doc.GetPathName(), Dos(m_dir + "/sfx/setup.LZH"));
    EXPECT_STREQ(doc.GetKindName(), "LHA");
    // Three members and not four: the old setup.LZH was replaced, so its c.txt is gone.
    ASSERT_EQ(doc.GetCount(), 3);
    for (int i = 0; i < doc.GetCount(); ++i) EXPECT_STREQ(doc.GetEntry(i).m_method, "-lh0-");
    EXPECT_EQ(Sh(m_dir + "/sfx", "lhasa t setup.LZH"), 0);
    // The self-extracting file is removed once its content has been written to the new archive.
    EXPECT_FALSE(fs::exists(exe));
    for (auto &f : fs::directory_iterator(m_dir + "/sfx"))
        EXPECT_NE(f.path().filename().string().substr(0, 3), "TNS") << f.path();
}

// An editor saves a while after the copy was made; within the same second the copy's
// two-second stamp could not tell the edit apart.
static void MarkEditedLater(const std::string &path) {
    // Goes by the file's present time, so it must be called after the new text is written; writing
    // afterwards would set the stamp anew.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
}

TEST_F(DocFixture, EditedWorkCopiesAreWrittenBackOnSave) {
    REQUIRE_LIBRARY("Unlha32.so");
    const std::string lzh = Make("a.lzh", "lha a ../a.lzh a.txt b.txt sub/c.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(lzh)));
    std::vector<std::string> paths;
    doc.ToggleTag(Find(doc, "a.txt"));
    doc.ToggleTag(Find(doc, "sub/c.txt"));
    ASSERT_TRUE(doc.ExtractForDrop(0, paths));
    ASSERT_EQ(paths.size(), 2u);
    // Copies just made do not count as edited; that takes a change of the file after the
    // extraction.
    EXPECT_FALSE(doc.HasEditedCopies());
    EXPECT_FALSE(doc.CanUpdateArchive());
    // The paths come back in DOS form and need converting before the native file functions can use
    // them. Index 1 is sub/c.txt, the second tagged member.
    const std::string edited = platform::ToNativePath(paths[1]).value();
    ASSERT_EQ(ReadText(edited), "charlie\n");
    WriteText(edited, "charlie was edited\n");
    MarkEditedLater(edited);
    EXPECT_TRUE(doc.HasEditedCopies());

    // No leaves the archive alone, but saving still succeeds. The edit is not forgotten: the same
    // question comes again when the frame is to be closed.
    m_answers.Answer(platform::IDNO);
    EXPECT_TRUE(doc.OnSaveDocument(doc.GetPathName()));
    EXPECT_EQ(ShOut(m_dir, "lhasa pq a.lzh sub/c.txt"), "charlie\n");

    m_answers.Answer(platform::IDYES);
    EXPECT_TRUE(doc.CanCloseFrame());
    EXPECT_EQ(m_answers.Texts(), std::vector<std::string>(2, Sjis("書庫を更新しますか？")));
    EXPECT_EQ(ShOut(m_dir, "lhasa pq a.lzh sub/c.txt"), "charlie was edited\n");
    // The other copy was extracted as well but not edited, and its member keeps its content.
    EXPECT_EQ(ShOut(m_dir, "lhasa pq a.lzh a.txt"), "alpha\n");
    EXPECT_EQ(Sh(m_dir, "lhasa t a.lzh"), 0);
    EXPECT_FALSE(fs::exists(edited));  // the work copies are gone once the frame may close
}

TEST_F(DocFixture, EditedZipCopiesAreWrittenBackThroughTheUpdateBatch) {
    REQUIRE_LIBRARY("UNZIP32.so");
    const std::string zip = Make("a.zip", "zip -q ../a.zip a.txt sub/c.txt in.lzh");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(zip)));
    std::vector<std::string> paths;
    ASSERT_TRUE(doc.ExtractForDrop(Find(doc, "sub/c.txt"), paths));
    ASSERT_EQ(paths.size(), 1u);
    WriteText(platform::ToNativePath(paths[0]).value(), "charlie in zip\n");
    MarkEditedLater(platform::ToNativePath(paths[0]).value());
    m_answers.Answer(platform::IDYES);
    EXPECT_TRUE(doc.OnSaveDocument(doc.GetPathName()));
    EXPECT_EQ(ShOut(m_dir, "unzip -p a.zip sub/c.txt"), "charlie in zip\n");
    EXPECT_EQ(ShOut(m_dir, "unzip -p a.zip a.txt"), "alpha\n");
    // Still three members, so the edited copy replaced sub/c.txt and was not added beside it.
    EXPECT_EQ(doc.GetCount(), 3);
    // A nested LZH member counts once its library can be found; ZIP members never do.
    EXPECT_EQ(doc.IsNestedArchive(Find(doc, "in.lzh"), true), LibraryBuilt("Unlha32.so") ? 1 : 0);
    EXPECT_EQ(doc.IsNestedArchive(Find(doc, "a.txt"), true), 0);
}

TEST_F(DocFixture, TimeStampsAttributesAndOrderAreRewritten) {
    REQUIRE_LIBRARY("Unlha32.so");
    const std::string lzh = MakeLzh();
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(lzh)));
    const int b = Find(doc, "b.txt");
    // An even second, so a stamp that counts in steps of two seconds can hold it exactly.
    const int64_t stamp = 1262347200;  // 2010-01-01 12:00:00 UTC
    ASSERT_TRUE(doc.SetTimeStamp(b, stamp));
    EXPECT_EQ(doc.GetEntry(b).CalendarTime(), stamp);
    EXPECT_EQ(doc.SelectionTime(b), stamp);

    doc.ToggleTag(Find(doc, "a.txt"));
    doc.ToggleTag(Find(doc, "longfilename.txt"));
    // 0x21 is the archive bit 0x20 and the read-only bit 0x01. With two other members tagged, the
    // one named by the index must stay as it is, which the check of its bit 0x01 shows.
    ASSERT_TRUE(doc.SetAttributes(b, 0x21));
    EXPECT_EQ(doc.GetEntry(Find(doc, "a.txt")).AttributeBits(), 0x21);
    EXPECT_EQ(doc.GetEntry(b).AttributeBits() & 0x01, 0);

    // What the archive says now.
    ASSERT_TRUE(doc.OnOpenDocument(Dos(lzh)));
    EXPECT_EQ(doc.GetEntry(Find(doc, "b.txt")).CalendarTime(), stamp);
    EXPECT_EQ(doc.GetEntry(Find(doc, "a.txt")).AttributeBits(), 0x21);
    EXPECT_EQ(doc.GetEntry(Find(doc, "longfilename.txt")).AttributeBits(), 0x21);
    EXPECT_EQ(doc.GetEntry(Find(doc, "b.txt")).AttributeBits() & 0x01, 0);

    std::vector<uint16_t> order;
    std::vector<std::string> names;
    doc.GetOrderAndNames(order, names);
    ASSERT_EQ(order, (std::vector<uint16_t>{0, 1, 2}));
    // Each number is the old row that moves to this place: new row 0 is old row 2, new row 1 is
    // old row 0, and old row 1 comes last.
    ASSERT_TRUE(doc.ReorderMembers({2, 0, 1}));
    ASSERT_EQ(doc.GetCount(), 3);
    EXPECT_EQ(doc.GetFullName(0), names[2]);
    EXPECT_EQ(doc.GetFullName(1), names[0]);
    EXPECT_EQ(Sh(m_dir, "lhasa t a.lzh"), 0);
    EXPECT_EQ(ShOut(m_dir, "lhasa pq a.lzh b.txt"), "bravo bravo\n");
    EXPECT_TRUE(m_answers.Texts().empty());
}

TEST_F(DocFixture, RecompressWritesTheShownOrderAndMethod) {
    REQUIRE_LIBRARY("Unlha32.so");
    const std::string lzh = MakeLzh();
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(lzh)));
    doc.Sort(0, 1);  // names descending
    m_dialogs.m_recompress = {2, 1, 0, 0};
    doc.OnRecompress();
    ASSERT_EQ(doc.GetCount(), 3);
    // Sorted downwards by name, longfilename.txt comes first and a.txt last. The entries are read
    // directly because their order after recompressing is the point here.
    EXPECT_EQ(doc.m_entries[0]->m_fullName, "longfilename.txt");
    EXPECT_EQ(doc.m_entries[2]->m_fullName, "a.txt");
    EXPECT_STREQ(doc.m_entries[0]->m_method, "-lh1-");
    EXPECT_EQ(Sh(m_dir, "lhasa t a.lzh"), 0);
}

}  // namespace

TEST_F(DocFixture, TestingDamagedLzhAndArjShowsTheLibrarysReport) {
    REQUIRE_LIBRARY("Unlha32.so");
    REQUIRE_LIBRARY("UNARJ32.so");
    std::string noise;
    // A generator with a fixed start gives the same bytes on each run; the first is 0x41. Data
    // this irregular hardly compresses, so the member still has close to 4000 bytes in the
    // archive.
    for (uint32_t x = 1, i = 0; i < 4000; ++i) noise.push_back(char((x = x * 1103515245u + 12345u) >> 24));
    WriteText(m_src + "/noise.bin", noise);
    struct Case {
        const char *file, *command, *library;
    };
    const Case cases[] = {{"a.lzh", "lha a ../a.lzh a.txt noise.bin", "Unlha32.DLL"},
                          {"a.arj", "arj a ../a.arj a.txt noise.bin", "UNARJ32.DLL"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Make(c.file, c.command);
        {
            // The middle of the member's data (its header stays intact).
            const std::string bytes = ReadText(path);
            // About 2000 bytes behind the first occurrence of the name lies well inside the data,
            // whatever the exact header length of either format. With compressible content the
            // spot could fall behind the member.
            const std::size_t data = bytes.find("noise.bin") + 2000;
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(data));
            f.write("\x55\xaa\x55\xaa\x55\xaa", 6);
        }
        CTansuDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Dos(path)));
        // The recorded texts carry over from the LZH round to the ARJ round, so the two new ones,
        // question and report, are counted from here.
        const std::size_t before = m_answers.Texts().size();
        m_answers.Answer(platform::IDYES);
        doc.OnTestArchive();
        ASSERT_EQ(m_answers.Texts().size(), before + 2);
        const std::string shown = m_answers.Texts().back();
        char code[16];
        std::snprintf(code, sizeof code, "%04xh", static_cast<unsigned>(doc.LastLibraryResult()));
        EXPECT_NE(doc.LastLibraryResult(), 0);
        // The report must name the damaged member, in addition to the error code and the library
        // checked next.
        EXPECT_NE(shown.find("noise.bin"), std::string::npos) << platform::Cp932ToUtf8(shown);
        EXPECT_NE(shown.find(Sjis("      エラーコード: ") + code + "\n " + c.library + Sjis(" がエラーを返しました。")),
                  std::string::npos)
            << platform::Cp932ToUtf8(shown);
        EXPECT_EQ(m_answers.m_shown.back().flags & platform::MB_ICONMASK, platform::MB_ICONSTOP);
    }
}

TEST_F(DocFixture, ZipExtractionMakesNoFolderThroughALinkInTheDestination) {
    REQUIRE_LIBRARY("UNZIP32.so");
    fs::create_directories(m_src + "/sub/deep");
    WriteText(m_src + "/sub/deep/d.txt", "delta\n");
    const std::string zip = Make("a.zip", "zip -q ../a.zip a.txt sub/deep/d.txt");
    CTansuDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Dos(zip)));
    fs::create_directories(m_dir + "/out");
    fs::create_directories(m_dir + "/outside");
    // The link's target is relative to the folder holding the link, so out/sub leads to the empty
    // folder outside.
    fs::create_directory_symlink("../outside", m_dir + "/out/sub");
    // The result is deliberately left open; what matters is what exists on disk afterwards.
    doc.ExtractMembers(Dos(m_dir + "/out"), Find(doc, "sub/deep/d.txt"), true, true, true);
    // Creating sub/deep along the member's path would have followed the link and left a folder
    // deep in here.
    EXPECT_TRUE(fs::is_empty(m_dir + "/outside"));
    EXPECT_TRUE(fs::is_symlink(m_dir + "/out/sub"));
}
