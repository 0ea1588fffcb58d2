/*
 * Drives AppSettings through a real ini file: a case writes ini text under HOME, loads it into a
 * fresh object and checks the fields and getters. Where saving matters, the object is saved and
 * flushed, and a separate IniFile reads the result back from disk. The cases share that one path,
 * so the file is truncated at each load and the last case removes the FIFO it puts there. Together
 * they pin down the defaults, the normalising of stored text, the clamping of numbers, and which
 * sections are written only after their values have been used.
 */
#include "settings/AppSettings.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string IniPath() { return std::string(std::getenv("HOME")) + "/settings/Tansu32.ini"; }

// The returned object owns its store, and both work on the shared path. A second call within one
// test rewrites the file beneath the first object, so finish saving and checking that object
// before loading the next.
std::unique_ptr<AppSettings> Load(const std::string &text) {
    fs::create_directories(fs::path(IniPath()).parent_path());
    // The stream is a temporary that closes at the end of this statement. The text is therefore on
    // disk before the store is built from the same path.
    std::ofstream(IniPath(), std::ios::binary | std::ios::trunc) << text;
    auto s = std::make_unique<AppSettings>(std::make_unique<SettingsStore>(IniPath()));
    s->LoadSettings();
    return s;
}

// Reads the file with a fresh IniFile, so the checks see what reached the disk and not what the
// store holds in memory. The checks here are EXPECT because a fatal ASSERT cannot be used in a
// function that returns a value.
platform::IniFile SaveAndRead(AppSettings &s) {
    s.SaveSettings();
    EXPECT_TRUE(s.Store().Flush());
    platform::IniFile ini;
    EXPECT_TRUE(ini.Load(IniPath()));
    return ini;
}

}  // namespace

TEST(Settings, EmptyStoreGivesDefaultsAndWritesEveryKey) {
    auto s = Load("");
    EXPECT_EQ(s->Version, 101);
    EXPECT_EQ(s->LocX, -1);
    EXPECT_EQ(s->RightMargin, 80);
    EXPECT_EQ(s->DecreaseColor, 2);
    EXPECT_EQ(s->TagMarkType, 1);
    EXPECT_EQ(s->GetColors(), ColorScheme{});
    ArchiveOptions o = s->GetArchiveOptions();
    EXPECT_EQ(o.Version, 100);
    EXPECT_EQ(o.NoInquiryMkDir, 1);
    EXPECT_EQ(o.OverWriteMode, 1);
    EXPECT_EQ(o.ArchType, 1);
    EXPECT_EQ(s->m_workDrive, 0);
    // Index 4 is the GIF record: the next test loads TypeGif and finds it at the same place.
    EXPECT_EQ(int(s->LockPictureTypes()[4].PictureHandling), 1);
    EXPECT_STREQ(s->LockPictureTypes()[4].pluginFile, "IFGIF.SPI");
    EXPECT_EQ(
        s->GetHistoryFileName(),
        *platform::ToDosPath(fs::path(platform::SettingsFilePath()).parent_path().string() + "/test_settings.HIS"));
    CustomFont font;
    EXPECT_FALSE(s->GetCustomFont(font));

    platform::IniFile ini = SaveAndRead(*s);
    // A colour is written as three two-digit hex numbers in lower case, separated by commas.
    EXPECT_EQ(ini.Get("Colors", "UnderLine"), "c0,dc,c0");
    EXPECT_EQ(ini.Get("Picture", "TypeRas"), "2,0,0");
    EXPECT_EQ(ini.Get("Archive Options", "NoInquiryNewName"), "0");
    EXPECT_EQ(ini.Get("Fonts", "FontCustEnabled"), "0");
    // Here nullopt means that the key is absent, which differs from a key with an empty value. The
    // font switch is written even when it is off, but the font description and the work drive are
    // left out while nothing has been chosen.
    EXPECT_EQ(ini.Get("Fonts", "DefaultFont"), std::nullopt);
    EXPECT_EQ(ini.Get("WorkInfo", "WorkDrive"), std::nullopt);
    // Neither the Yomite geometry nor a tool path has been asked for in this test, so saving must
    // not create these sections.
    EXPECT_EQ(ini.FindSection("Yomite"), nullptr);
    EXPECT_EQ(ini.FindSection("Tools"), nullptr);
    // Keys of "Archive Options" in their write order.
    const auto *section = ini.FindSection("Archive Options");
    // Fatal, since the loop below dereferences the pointer.
    ASSERT_NE(section, nullptr);
    std::vector<std::string> keys;
    for (const auto &e : section->entries) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Version", "WithPath", "NoCheckTime", "UseTimeStump", "PackArchive",
                                              "NoReplaceReadOnly", "NoInquiryMkDir", "NoInquiryRemove",
                                              "NoInquiryDiskSpace", "CheckHeaderCRC", "NoInquiryNewName",
                                              "OverWriteMode", "GraphType", "ArchType"}));
}

TEST(Settings, StoredValuesReadBackAndNormalised) {
    auto s =
        Load("[Colors]\nBackGround=FF,80,00\nTitleColor=zz\nClockColor=-1,00,00\n"
             "[Archive Options]\nVersion=7\nOverWriteMode=2\n"
             "[WorkInfo]\nWorkDrive=Dxyz\n[Command]\nVersion=7\n[ViewMode]\nTabColumn=8\nRightMargin=junk\n"
             "[Picture]\nTypeGif=0,1,1\nTypeJpeg=0\nTypeTiff=99999999999,1,1\n[Form Position]\nLocX=99999999999\n");
    EXPECT_EQ(s->GetColors().BackGround, Rgb(255, 128, 0));
    EXPECT_EQ(s->GetColors().TitleColor, ColorScheme{}.TitleColor);  // unparsable: the default
    // A negative component spoils the whole colour, although the other two parts are valid.
    EXPECT_EQ(s->GetColors().ClockColor, ColorScheme{}.ClockColor);
    EXPECT_EQ(s->GetArchiveOptions().Version, 7);
    EXPECT_EQ(s->GetArchiveOptions().OverWriteMode, 2);
    // Only the first letter of "Dxyz" counts, and saving writes back the shortened "D".
    EXPECT_EQ(s->m_workDrive, 'D');
    EXPECT_EQ(s->TabColumn, 8);
    EXPECT_EQ(s->RightMargin, 80);
    // 99999999999 does not fit in 32 bits and counts as unreadable, so the default is used. A
    // number that fits but is too large is clamped instead, as the test of hostile numbers shows.
    EXPECT_EQ(s->LocX, -1);
    EXPECT_EQ(int(s->LockPictureTypes()[4].entryFunction), 1);
    EXPECT_EQ(int(s->LockPictureTypes()[5].PictureHandling), 0);  // the rest from the default record
    EXPECT_EQ(int(s->LockPictureTypes()[5].confirmed), 0);
    EXPECT_EQ(int(s->LockPictureTypes()[10].PictureHandling), 1);  // out of range: the default
    platform::IniFile ini = SaveAndRead(*s);
    EXPECT_EQ(ini.Get("Colors", "BackGround"), "ff,80,00");
    EXPECT_EQ(ini.Get("Archive Options", "Version"), "7");  // kept until the sheet replaces the record
    EXPECT_EQ(ini.Get("WorkInfo", "WorkDrive"), "D");
    EXPECT_EQ(ini.Get("Picture", "TypeGif"), "0,1,1");

    // Passing the record back through the setter is enough to change its version: it goes in
    // holding 7 and comes out holding 100. Loading and saving alone leave the 7 in place.
    s->SetArchiveOptions(s->GetArchiveOptions());
    EXPECT_EQ(s->GetArchiveOptions().Version, 100);
}

TEST(Settings, ToolPathsResolveOnFirstUse) {
    auto s = Load("[Tools]\nText Editor=/no/such/editor\nJumpOption=-n\nText Pager=sh\n");
    EXPECT_EQ(s->GetToolPath(kTextEditor), "notepad.exe");
    // The jump option belongs to the stored editor. When that editor is not found and the fallback
    // takes its place, "-n" is dropped too. This check follows the GetToolPath call because tool
    // paths are resolved on first use.
    EXPECT_EQ(s->JumpOption, "");
    EXPECT_EQ(s->GetToolPath(kGraphicView), "mspaint.exe");
    EXPECT_EQ(s->GetToolPath(kTextPager), *platform::SearchProgramPath("sh"));
    platform::IniFile ini = SaveAndRead(*s);
    EXPECT_EQ(ini.Get("Tools", "Text Editor"), "notepad.exe");
    EXPECT_EQ(ini.Get("Tools", "JumpOption"), "");
    // Paths are CP932 in memory but UTF-8 in the file, hence the conversion before comparing.
    EXPECT_EQ(ini.Get("Tools", "Text Pager"), platform::Cp932ToUtf8(*platform::SearchProgramPath("sh")));

    auto t = Load("[Tools]\nText Editor=sh\nJumpOption=+\n");
    EXPECT_EQ(t->GetToolPath(kTextEditor), *platform::SearchProgramPath("sh"));
    EXPECT_EQ(t->JumpOption, "+");
    // The pager has no fallback program, so a missing entry gives an empty string, unlike the
    // editor and the graphic viewer above.
    EXPECT_EQ(t->GetToolPath(kTextPager), "");
}

TEST(Settings, CustomFontDescriptions) {
    // The description is thirteen numbers followed by the face name. Height is the first number,
    // width the second, weight the fifth, italic the sixth, character set the ninth and pitch the
    // thirteenth.
    auto s = Load("[Fonts]\nFontCustEnabled=0\nDefaultFont=-16,0,0,0,400,0,0,0,128,0,0,0,49,IPAGothic\n");
    CustomFont font;
    EXPECT_FALSE(s->GetCustomFont(font));
    platform::IniFile ini = SaveAndRead(*s);
    EXPECT_EQ(ini.Get("Fonts", "DefaultFont"), "-16,0,0,0,400,0,0,0,128,0,0,0,49,IPAGothic");  // untouched

    auto t = Load("[Fonts]\nFontCustEnabled=1\nDefaultFont=-16,8,0,0,700,1,0,0,128,0,0,0,49,Odd, Face\n");
    ASSERT_TRUE(t->GetCustomFont(font));
    EXPECT_EQ(font.height, -16);
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.weight, 700);
    EXPECT_EQ(font.italic, 1);
    EXPECT_EQ(font.charSet, 128);
    EXPECT_EQ(font.pitchAndFamily, 49);
    EXPECT_EQ(font.faceName, " Face");  // only the text after the last comma

    CustomFont mine;
    mine.height = -12;
    mine.faceName = "IPAGothic";
    t->SetCustomFont(&mine);
    CustomFont back;
    ASSERT_TRUE(t->GetCustomFont(back));
    EXPECT_EQ(back, mine);
    t->SetCustomFont(nullptr);  // the store still says 1: the choice of this run counts
    EXPECT_FALSE(t->GetCustomFont(back));
    EXPECT_EQ(SaveAndRead(*t).Get("Fonts", "FontCustEnabled"), "0");
}

TEST(Settings, YomiteSectionOnlyWhenLoadedAndPictureRectWins) {
    auto s = Load("[Yomite]\nTop=10\nLeft=20\nRight=300\nBottom=200\n");
    Rect r;
    std::string prefix;
    // This call is what makes the section appear in the saved file; the test with an empty store
    // never makes it and finds no section. The ini text has no Prefix key, so the default prefix
    // comes back.
    s->GetYomiteGeometry(r, prefix);
    EXPECT_EQ(r, (Rect{20, 10, 300, 200}));
    EXPECT_EQ(prefix, platform::Sjis("》"));
    s->m_quotePrefix = "> ";
    s->m_prePictureRect = {500, 400, 100, 50};  // corners in any order
    platform::IniFile ini = SaveAndRead(*s);
    EXPECT_EQ(ini.Get("Yomite", "Prefix"), "> ");
    EXPECT_EQ(ini.Get("Yomite", "Right"), "300");
    // The corners are sorted before saving: the left edge is the smaller of 500 and 100, and the
    // height is 400 - 50 = 350. The Yomite rectangle keeps its own values, so Right above is still
    // 300.
    EXPECT_EQ(ini.Get("Form Position", "LocX"), "100");
    EXPECT_EQ(ini.Get("Form Position", "Height"), "350");
}

TEST(Settings, StoreKeepsOtherKeysAndRecentFiles) {
    auto s = Load("[Drives]\nD=/media/usb\n[Recent File List]\nFile1=C:\\a.lzh\nFile2=C:\\b.lzh\n");
    RecentFileList recent;
    recent.Load(s->Store());
    ASSERT_EQ(recent.Size(), 2);
    recent.Add("c:\\B.LZH");
    recent.Add("C:\\c.lzh");
    // The list holds six names, newest first. These six push out everything added before them,
    // which leaves x5 at index 0 and x0 in the last place, saved as File6.
    for (int i = 0; i < 6; ++i) recent.Add("C:\\x" + std::to_string(i) + ".lzh");
    EXPECT_EQ(recent.Size(), 6);
    EXPECT_EQ(recent[0], "C:\\x5.lzh");
    recent.Save(s->Store());
    platform::IniFile ini = SaveAndRead(*s);
    EXPECT_EQ(ini.Get("Drives", "D"), "/media/usb");
    EXPECT_EQ(ini.Get("Recent File List", "File6"), "C:\\x0.lzh");
    // Leading folders give way to "..." until the text fits. The full path has 42 characters;
    // keeping "folder\" would give 36, while the result shown has 29.
    EXPECT_EQ(AbbreviatePath("C:\\very\\long\\folder\\names\\here\\archive.lzh", 30),
              "C:\\...\\names\\here\\archive.lzh");
    // The limit does not cut the file name: these 38 characters come back whole although 30 were
    // asked for.
    EXPECT_EQ(AbbreviatePath("C:\\x\\an-archive-name-longer-than-thirty.lzh", 30),
              "an-archive-name-longer-than-thirty.lzh");
    EXPECT_EQ(recent.DisplayName(0, "C:\\"), "x5.lzh");
    // A drive-relative name from a hand-edited settings file has no folder to shorten.
    EXPECT_EQ(AbbreviatePath("C:a-drive-relative-name-longer-than-thirty.lzh", 30),
              "a-drive-relative-name-longer-than-thirty.lzh");
}

TEST(Settings, HostileNumbersAreClampedToUsableRanges) {
    auto s =
        Load("[Form Position]\nLocX=-2147483648\nLocY=2147483647\nWidth=2147483647\nHeight=-2147483648\n"
             "[ViewMode]\nTabColumn=2147483647\nRightMargin=0\nUseYomite=7\nDecreaseColor=-3\n"
             "[Display]\nTagMarkType=9\nScreenBits=2147483647\n"
             "[Archive Options]\nOverWriteMode=-5\nArchType=99\nWithPath=2\nGraphType=12345\n"
             "[Picture]\nTypeGif=2147483647,-2147483648,5\n"
             "[Fonts]\nFontCustEnabled=3\nDefaultFont=-2147483648,99999,0,0,2147483647,1,0,0,300,0,0,0,-9,IPAGothic\n"
             "[Yomite]\nLeft=-2147483648\nTop=100\nRight=2147483647\nBottom=-2147483648\n");
    // A 64-bit field takes each of the differently typed settings without loss, so one loop can
    // compare them all and name the one that fails.
    struct Case {
        const char *what;
        int64_t got, want;
    };
    const ArchiveOptions o = s->GetArchiveOptions();
    const PictureTypeRecord gif = s->LockPictureTypes()[4];
    CustomFont font;
    ASSERT_TRUE(s->GetCustomFont(font));
    Rect yomite;
    std::string prefix;
    s->GetYomiteGeometry(yomite, prefix);
    // Each number here fits in 32 bits, so it is moved to the nearest end of its range and not
    // replaced by the default. The Yomite corners depend on each other: left is clamped to -16384
    // first, then right may lie at most 8192 from it, giving -8192. Bottom is held in the same way
    // on the other side of top, at 100 - 8192 = -8092.
    const Case cases[] = {
        {"LocX", s->LocX, -16384},
        {"LocY", s->LocY, 16384},
        {"Width", s->Width, 8192},
        {"Height", s->Height, -1},
        {"TabColumn", s->TabColumn, 99},
        {"RightMargin", s->RightMargin, 1},
        {"UseYomite", s->UseYomite, 1},
        {"DecreaseColor", s->DecreaseColor, 0},
        {"TagMarkType", s->TagMarkType, 1},
        {"ScreenBits", s->ScreenBits, 32},
        {"OverWriteMode", o.OverWriteMode, 0},
        {"ArchType", o.ArchType, 2},
        {"WithPath", o.WithPath, 1},
        {"GraphType (carried)", o.GraphType, 12345},
        {"handling", gif.PictureHandling, 2},
        {"entry function", gif.entryFunction, 0},
        {"confirmed", gif.confirmed, 1},
        {"FontCustEnabled", s->FontCustEnabled, 1},
        {"font height", font.height, -512},
        {"font width", font.width, 512},
        {"font weight", font.weight, 1000},
        {"char set", font.charSet, 255},
        {"pitch", font.pitchAndFamily, 0},
        {"Yomite left", yomite.left, -16384},
        {"Yomite top", yomite.top, 100},
        {"Yomite right", yomite.right, -16384 + 8192},
        {"Yomite bottom", yomite.bottom, 100 - 8192},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(font.faceName, "IPAGothic");
}

TEST(Settings, OnlyARegularFileIsRead) {
    fs::create_directories(fs::path(IniPath()).parent_path());
    // mkfifo fails if the name exists, and an earlier test may have left a regular file there.
    fs::remove(IniPath());
    ASSERT_EQ(mkfifo(IniPath().c_str(), 0600), 0);
    // A FIFO without a writer would block an ordinary open for ever.
    platform::IniFile ini;
    EXPECT_FALSE(ini.Load(IniPath()));
    AppSettings s(std::make_unique<SettingsStore>(IniPath()));
    s.LoadSettings();
    EXPECT_EQ(s.TabColumn, 4);
    // A FIFO left behind would make the next Load wait for ever, because opening one for writing
    // blocks until a reader appears.
    fs::remove(IniPath());
    // This device never reaches an end, so reading it to the end would not return.
    EXPECT_FALSE(ini.Load("/dev/zero"));
    EXPECT_FALSE(ini.Load(fs::path(IniPath()).parent_path().string()));
}
