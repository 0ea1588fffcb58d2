#include "settings/PathHistory.h"

#include "settings/WorkArea.h"

#include "platform/DosPath.h"
#include "platform/Files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class PathHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::getenv("HOME");
        fs::remove_all(home + "/h");
        for (int i = 0; i < 60; ++i) fs::create_directories(home + "/h/d" + std::to_string(i));
        fs::create_directories(home + "/h/"
                                      "\xe8\xa1\xa8");  // 表: trail byte 0x5C
        ASSERT_TRUE(SetCurrentDirectory("T:\\"));
    }
    void WriteHistory(const std::string &text) { std::ofstream(home + "/h/t.HIS", std::ios::binary) << text; }
    std::string ReadHistory() {
        std::ifstream in(home + "/h/t.HIS", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string home;
    const std::string file = "C:\\h\\t.HIS";
};

}  // namespace

TEST_F(PathHistoryTest, SixtyLinesGiveProposedPlusFiftyOne) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "C:\\h\\d" + std::to_string(i) + "\r\n";
    WriteHistory(text);
    auto items = LoadPathHistory(file, "C:\\h\\");
    ASSERT_EQ(items.size(), 52u);
    EXPECT_EQ(items[0], "C:\\h\\");
    EXPECT_EQ(items[1], "C:\\h\\d0\\");
    EXPECT_EQ(items[51], "C:\\h\\d50\\");
}

TEST_F(PathHistoryTest, LineFormsAndDroppedFolders) {
    WriteHistory("C:\\h\\d1\\\r\n"        // trailing '\' on a folder
                 "C:\\h\\gone\r\n"        // no longer exists
                 "C:\r\n"                 // drive letter and colon
                 "Z:\\\r\n"               // drive root
                 "C:\\h\\d1\n"            // duplicate (also without CR)
                 "C:/h/d2\r\n"            // slashes count as backslashes
                 "C:\\h\\\x95\x5C\r\n");  // ends in a trail byte 0x5C, not a separator
    auto items = LoadPathHistory(file, "");
    EXPECT_EQ(items, (std::vector<std::string>{"C:\\h\\d1\\", "C:\\", "Z:\\", "C:\\h\\d1\\", "C:/h/d2\\",
                                               "C:\\h\\\x95\x5C\\"}));
    // The first line is the proposal when none was given; the duplicate of it stays, as the
    // comparison leaves out the first entry.
    ASSERT_TRUE(SavePathHistory(file, items, "C:\\h\\d1\\"));
    EXPECT_EQ(ReadHistory(), "C:\\h\\d1\r\nC:\\\r\nZ:\\\r\nC:/h/d2\r\nC:\\h\\\x95\x5C\r\n");
}

TEST_F(PathHistoryTest, BlankLinesAreNoFolders) {
    WriteHistory("\r\nC:\\h\\d7\r\n\n\r\n");
    EXPECT_EQ(LoadPathHistory(file, ""), std::vector<std::string>{"C:\\h\\d7\\"});
    EXPECT_FALSE(IsExistingFolder(""));
}

TEST_F(PathHistoryTest, ProposedPathEqualToFirstLineListedTwiceSavedOnce) {
    WriteHistory("C:\\h\\d3\r\nC:\\h\\d4\r\n");
    auto items = LoadPathHistory(file, "C:\\h\\d3\\");
    EXPECT_EQ(items, (std::vector<std::string>{"C:\\h\\d3\\", "C:\\h\\d3\\", "C:\\h\\d4\\"}));
    ASSERT_TRUE(SavePathHistory(file, items, items[0]));
    EXPECT_EQ(ReadHistory(), "C:\\h\\d3\r\nC:\\h\\d4\r\n");
    ASSERT_TRUE(SavePathHistory(file, {"C:\\", "C:\\h\\d4\\"}, "C:\\"));
    EXPECT_EQ(ReadHistory(), "C:\\\r\nC:\\h\\d4\r\n");  // a drive root keeps its '\'
}

TEST_F(PathHistoryTest, MissingFileAndUnreachableDrive) {
    EXPECT_EQ(LoadPathHistory("C:\\h\\none.HIS", ""), std::vector<std::string>{"T:\\"});
    ASSERT_TRUE(SetCurrentDirectory("T:\\"));
    EXPECT_EQ(LoadPathHistory("C:\\h\\none.HIS", "C:\\h\\d5\\"), std::vector<std::string>{"C:\\h\\d5\\"});
    // A drive that cannot be queried is not proposed.
    EXPECT_EQ(LoadPathHistory("C:\\h\\none.HIS", "Q:\\x\\"), std::vector<std::string>{"T:\\"});
    WriteHistory("C:\\h\\d6\r\n");
    EXPECT_EQ(LoadPathHistory(file, "Q:\\x\\"), std::vector<std::string>{"C:\\h\\d6\\"});
    EXPECT_FALSE(SavePathHistory("Q:\\x.HIS", {"C:\\"}, "C:\\"));
    EXPECT_TRUE(SavePathHistory("C:\\h\\new\\deeper\\t.HIS", {"C:\\"}, "C:\\"));  // folder created
    for (const char *made : {"/h/new", "/h/new/deeper"})                          // the program's own folders
        EXPECT_EQ(fs::status(home + made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
}

TEST_F(PathHistoryTest, OnlyARegularFileHoldsTheHistory) {
    ASSERT_EQ(mkfifo((home + "/h/fifo.HIS").c_str(), 0600), 0);
    ASSERT_TRUE(SetCurrentDirectory("T:\\"));
    for (const char *name : {"C:\\h\\fifo.HIS", "Z:\\dev\\zero", "C:\\h"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadPathHistory(name, ""), std::vector<std::string>{"T:\\"});  // neither blocks nor runs on
        EXPECT_FALSE(SavePathHistory(name, {"C:\\"}, "C:\\"));
    }
    // A long file of lines that name no folder ends too.
    WriteHistory(std::string(300000, '\n') + "C:\\h\\d6\r\n");
    EXPECT_EQ(LoadPathHistory(file, ""), std::vector<std::string>{"T:\\"});
}
