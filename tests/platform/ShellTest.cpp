/*
 * Covers splitting command lines by the Windows rules, starting programs with DOS arguments, and
 * finding the program associated with a file. The latter two build scripts and desktop settings
 * below the home folder and use real child processes or lookups.
 */
#include "platform/Shell.h"

#include "platform/DosPath.h"
#include "platform/Files.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
namespace fs = std::filesystem;

TEST(Shell, SplitCommandLineByWindowsRules) {
    struct Case {
        const char *text;
        std::vector<std::string> args;
    };
    // Backslashes matter only before a quote: in a\\"b c" the pair becomes one backslash and the
    // quote opens a quoted part, giving a\b c. With a single backslash the quote is literal.
    const Case cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x.txt\" +10", {"C:\\Program Files\\x.txt", "+10"}},
        {"a\\\\\"b c\" d", {"a\\b c", "d"}},  // 2n backslashes + quote
        {"a\\\"b", {"a\"b"}},                 // 2n+1 backslashes + quote
        {"a\\b\\\\c", {"a\\b\\\\c"}},         // backslashes without a quote stay
        {"\"a\"\"b\"", {"a\"b"}},             // "" inside quotes
        {"\x95\\\"x y\"", {"\x95\\x y"}},     // trail byte 0x5C is no escape
    };
    for (const Case &c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
}

TEST(Shell, StartProgramConvertsDosArgumentsAndFolder) {
    std::string home = std::getenv("HOME");
    fs::create_directories(home + "/run/表");
    std::string script = home + "/run/write.sh";
    // The script writes its first two arguments and its working folder, one per line, to the file
    // named by the third.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" \"$2\" \"$(pwd)\" > \"$3\"\n";
    fs::permissions(script, fs::perms::owner_all);
    std::string out = home + "/run/out.txt";
    ASSERT_TRUE(StartProgram("C:\\run\\write.sh", {"C:\\run\\\x95\x5C\\a.txt", "\x95\x5C", *ToDosPath(out)},
                             "C:\\run\\\x95\x5C"));
    // The program runs on its own, so the test polls for up to 200 x 20 ms, 4 seconds. The shell
    // creates the file before printing into it, hence the extra pause afterwards.
    for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(out);
    std::string a, b, c;
    std::getline(in, a);
    std::getline(in, b);
    std::getline(in, c);
    EXPECT_EQ(a, home + "/run/表/a.txt");
    // Text that is no full DOS path is only converted to UTF-8; its 0x5C trail byte is not taken
    // for a separator.
    EXPECT_EQ(b, "表");
    EXPECT_EQ(c, home + "/run/表");
    EXPECT_FALSE(StartProgram("C:\\run\\missing.sh", {}, ""));
    // As with ShellExecute on Windows, values above 32 mean success, and 2 means file not found.
    EXPECT_EQ(ShellOpen("C:\\run\\missing.doc", "", ""), 2);
    EXPECT_GT(ShellOpen("C:\\run\\write.sh", "x y " + *ToDosPath(home + "/run/out2.txt"), ""), 32);
    EXPECT_TRUE(IsStockProgramName("NOTEPAD.EXE"));
    EXPECT_TRUE(IsStockProgramName("C:\\x\\mspaint.exe"));
    EXPECT_FALSE(IsStockProgramName("vi"));
}

TEST(Shell, AssociatedProgramFromTheDesktopDefaults) {
    std::string home = std::getenv("HOME");
    fs::create_directories(home + "/assoc/apps/applications");
    fs::create_directories(home + "/.config");
    std::ofstream(home + "/.config/mimeapps.list") << "[Default Applications]\ntext/plain=tansu-test.desktop\n";
    std::ofstream(home + "/assoc/apps/applications/tansu-test.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test\nExec=sh -c true %f\n";
    // The desktop entry is looked up in the applications folder below this path. The variable
    // stays set for the rest of the process.
    setenv("XDG_DATA_HOME", (home + "/assoc/apps").c_str(), 1);
    std::ofstream(home + "/assoc/note.txt") << "plain text\n";
    // Just the first word of the Exec line counts, resolved through the program search; its
    // arguments and %f are dropped.
    EXPECT_EQ(FindAssociatedProgram("C:\\assoc\\note.txt"), SearchProgramPath("sh"));
    EXPECT_EQ(FindAssociatedProgram("C:\\assoc\\missing.txt"), std::nullopt);
    EXPECT_EQ(FindAssociatedProgram("C:\\assoc"), std::nullopt);
    // An executable program is its own associated program; a script with the execute bit is not.
    fs::copy_file("/bin/true", home + "/assoc/prog", fs::copy_options::overwrite_existing);
    EXPECT_EQ(FindAssociatedProgram("C:\\assoc\\prog"), "C:\\assoc\\prog");
    std::ofstream(home + "/assoc/run.txt") << "#!/bin/sh\necho\n";
    fs::permissions(home + "/assoc/run.txt", fs::perms::owner_all);
    EXPECT_NE(FindAssociatedProgram("C:\\assoc\\run.txt"), std::optional<std::string>("C:\\assoc\\run.txt"));
}
