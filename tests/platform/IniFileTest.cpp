/*
 * Checks an INI store that parses text into ordered sections and entries, looks names up without
 * regard to case, and writes the whole content back. One test parses formatted output again,
 * another goes through a file, and the last uses a very large section.
 */
#include "platform/IniFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform;
namespace fs = std::filesystem;

TEST(IniFile, ParseFormatRoundTrip) {
    IniFile ini;
    // The input mixes a byte order mark, both line endings, blanks around "=" and a line without
    // "=". The second [tools] joins the first section, so its later value wins.
    ini.Parse("\xEF\xBB\xBF[Tools]\r\nText Editor = /usr/bin/vi \r\nJumpOption=+%d\n"
              "junk line\n[Yomite]\nPrefix=\"> \"\n[tools]\ntext editor=/bin/ed\n");
    EXPECT_EQ(ini.Get("TOOLS", "Text Editor"), "/bin/ed");
    EXPECT_EQ(ini.Get("Tools", "JumpOption"), "+%d");
    // The quotes keep the trailing blank, which trimming would otherwise remove.
    EXPECT_EQ(ini.Get("Yomite", "Prefix"), "> ");
    EXPECT_EQ(ini.Get("Yomite", "Top"), std::nullopt);
    ini.Set("Yomite", "Top", "12");
    ini.Set("New", "Line", "a\nb");
    IniFile again;
    again.Parse(ini.Format());
    EXPECT_EQ(again.Get("Yomite", "Prefix"), "> ");
    EXPECT_EQ(again.Get("Yomite", "Top"), "12");
    // A line break inside a value would split the entry in two, so it comes back as a blank.
    EXPECT_EQ(again.Get("New", "Line"), "a b");
    EXPECT_EQ(again.Sections().size(), 3u);
}

TEST(IniFile, SaveReplacesWholeFileAndCreatesFolders) {
    std::string path = std::string(std::getenv("HOME")) + "/ini/a/b/x.ini";
    fs::remove_all(std::string(std::getenv("HOME")) + "/ini");
    IniFile ini;
    ini.Set("S", "k", "v");
    ASSERT_TRUE(ini.Save(path));
    // The newly created parent folder is open to its owner only.
    EXPECT_EQ(fs::status(fs::path(path).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    IniFile read;
    ASSERT_TRUE(read.Load(path));
    EXPECT_EQ(read.Get("s", "K"), "v");
    int files = 0;
    for (auto &e : fs::directory_iterator(fs::path(path).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);  // no temporary left behind
    EXPECT_FALSE(read.Load(path + ".missing"));
    EXPECT_EQ(SettingsFilePath(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/Kinoko/Tansu32.ini");
}

TEST(IniFile, ManyKeysKeepTheirOrderAndTheLastValueOfADuplicate) {
    std::string text = "[Big]\n";
    for (int i = 0; i < 100000; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "key5=last\n[Other]\nA=1\n[BIG]\nkey7=seven\n";
    IniFile ini;
    ini.Parse(text);
    const IniFile::Section *big = ini.FindSection("big");
    ASSERT_NE(big, nullptr);
    // key5 and key7 overwrite existing entries instead of adding new ones, so the count stays at
    // 100000.
    ASSERT_EQ(big->entries.size(), 100000u);
    EXPECT_EQ(big->entries[99999].key, "Key99999");
    EXPECT_EQ(ini.Get("Big", "KEY5"), "last");
    EXPECT_EQ(ini.Get("big", "Key7"), "seven");
    EXPECT_EQ(ini.Get("Other", "a"), "1");
    ini.RemoveSection("other");
    EXPECT_EQ(ini.Get("Other", "A"), std::nullopt);
    // Lookup by name must still reach the remaining section after another one was removed.
    ini.Set("bIG", "New", "n");
    EXPECT_EQ(ini.Get("Big", "new"), "n");
    EXPECT_EQ(ini.Sections().size(), 1u);
}
