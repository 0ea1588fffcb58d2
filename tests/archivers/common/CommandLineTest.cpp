/*
 * Tests the path from a raw command line to the files and members it means. Tokenize splits the
 * line, ParseCommandLine sorts the tokens into command, switches and operands and reads response
 * files named with @, and the wildcard functions match names against member paths or collect files
 * from disk. Shift-JIS runs through the cases, since the second byte of a character may be 0x5C,
 * the code of the backslash.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "common/CommandLine.h"
#include "common/Wildcard.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

using namespace archivers;

TEST(Tokenize, QuotesBlanksAndBaseFolders) {
    struct Case {
        const char *line;
        std::vector<std::string> texts;
    };
    // A backslash before a quote does not escape it, so "T:\out dir\" closes where it seems to.
    // Quotes may open in the middle of a token: a"b c"d is the one token ab cd. An empty pair of
    // quotes still counts as a token, and tabs and line ends separate like blanks.
    const Case cases[] = {
        {"x -p -hk \"C:\\my arc.arj\" \"T:\\out dir\\\" \"a b.txt\"",
         {"x", "-p", "-hk", "C:\\my arc.arj", "T:\\out dir\\", "a b.txt"}},
        {"  -l   C:\\a.zip  ", {"-l", "C:\\a.zip"}},
        {"\"\"", {""}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"-x\t-o\r\nC:\\z.zip", {"-x", "-o", "C:\\z.zip"}},
        // Shift-JIS: 0x95 0x5C is one character; its 0x5C is no separator, 0x22 cannot be a trail byte.
        {"\"C:\\\x95\x5C\\\" \x95\x5C.txt", {"C:\\\x95\x5C\\", "\x95\x5C.txt"}},
    };
    for (const auto &c : cases) {
        auto tokens = Tokenize(c.line);
        std::vector<std::string> texts;
        for (auto &t : tokens) texts.push_back(t.text);
        EXPECT_EQ(texts, c.texts) << c.line;
    }
}

TEST(Tokenize, QuoteAfterSeparatorSplitsBaseAndName) {
    auto tokens = Tokenize("C:\\base\\\"docs\\*.*");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].text, "C:\\base\\docs\\*.*");
    EXPECT_EQ(tokens[0].baseLength, 8u);
    // A quoted folder alone is no split.
    EXPECT_EQ(Tokenize("\"C:\\dest\\\"")[0].baseLength, 0u);
}

TEST(ParseCommandLine, CommandWordSwitchesOperands) {
    ParsedCommand cmd;
    std::string error;
    ASSERT_TRUE(ParseCommandLine("x -p -hk -c -jyc+ -jyo- \"C:\\a.arj\" \"T:\\d\\\" \"n 1.txt\"", Syntax::CommandWord,
                                 cmd, error));
    EXPECT_EQ(cmd.command, "x");
    EXPECT_EQ(cmd.switches, (std::vector<std::string>{"-p", "-hk", "-c", "-jyc+", "-jyo-"}));
    ASSERT_EQ(cmd.operands.size(), 3u);
    EXPECT_EQ(cmd.operands[1].text, "T:\\d\\");
    EXPECT_TRUE(EndsWithSeparator(cmd.operands[1].text));
    // Switches are compared without regard to case.
    EXPECT_TRUE(cmd.HasSwitch("-JYO-"));
    ASSERT_NE(cmd.FindSwitchPrefix("-jyo"), nullptr);

    // The same result object is used again. The three switches and two operands expected below
    // show that each parse replaces what the last one left.
    ASSERT_TRUE(ParseCommandLine("-u -j -o \"C:\\a.zip\" \"T:\\d\\\"", Syntax::SwitchesOnly, cmd, error));
    EXPECT_EQ(cmd.command, "");
    EXPECT_EQ(cmd.switches.size(), 3u);
    EXPECT_EQ(cmd.operands.size(), 2u);
}

TEST(ResponseFile, QuotedNamesBaseFoldersCrLfAndMissingFile) {
    std::vector<NameSpec> names;
    // The blank line adds no entry, a bare LF ends a line as CR LF does, and two quoted parts on a
    // line are a base folder and a name under it.
    ParseResponseText("\"a b.txt\"\r\n\r\n\"C:\\base\\\" \"docs\\*.*\"\r\nplain\n\"\x95\x5C\\x\"", names);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].name, "a b.txt");
    EXPECT_EQ(names[1].base, "C:\\base\\");
    EXPECT_EQ(names[1].name, "docs\\*.*");
    EXPECT_EQ(names[2].name, "plain");
    EXPECT_EQ(names[3].name, "\x95\x5C\\x");

    ParsedCommand cmd;
    std::string error;
    // A response file that cannot be read fails the whole command and sets the error text, instead
    // of running with no names.
    EXPECT_FALSE(ParseCommandLine("-x C:\\a.zip @T:\\no-such-file.TMP", Syntax::SwitchesOnly, cmd, error));
    EXPECT_FALSE(error.empty());
}

TEST(ResponseFile, ReadThroughCommandLine) {
    std::string path = platform::GetTempPath() + "resp.TMP";
    {
        // The block closes the file, so its buffered text is on disk before the parser reads it.
        platform::UniqueFile f(platform::OpenFile(path, "wb"));
        ASSERT_TRUE(f);
        std::fputs("\"one.txt\"\r\n\"sub\\two.txt\"\r\n", f.get());
    }
    ParsedCommand cmd;
    std::string error;
    ASSERT_TRUE(ParseCommandLine("-x \"C:\\a.zip\" \"T:\\\" @" + path, Syntax::SwitchesOnly, cmd, error)) << error;
    ASSERT_EQ(cmd.responseNames.size(), 2u);
    EXPECT_EQ(cmd.responseNames[1].name, "sub\\two.txt");
    EXPECT_EQ(cmd.responseFiles.size(), 1u);
    platform::DeleteFile(path);
}

TEST(Wildcard, Table) {
    struct Case {
        const char *pattern, *name;
        bool match;
    };
    // Both slashes are equal and case is ignored. *.* also matches a name without a dot, and a
    // pattern without a folder matches members in subfolders. A plain folder name covers what lies
    // below it, but docs does not match docsx. A question mark takes one whole character, even a
    // double-byte one.
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.txt", true},
        {"*.*", "dir/sub/x", true},
        {"*.txt", "A.TXT", true},
        {"*.txt", "docs/a.txt", true},
        {"*.txt", "a.txt.gz", false},
        {"?.c", "a.c", true},
        {"?.c", "ab.c", false},
        {"?.c", "\x95\x5C.c", true},
        {"dir\\*.*", "dir/sub/x.c", true},
        {"dir\\*.*", "dir2/x", false},
        {"docs", "docs/a.txt", true},
        {"docs", "docsx/a", false},
        {"docs\\a.txt", "DOCS/A.TXT", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"", "", true},
    };
    for (const auto &c : cases) EXPECT_EQ(MatchMemberName(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
    // An empty pattern list means no restriction, so it matches any name.
    EXPECT_TRUE(MatchesAny({}, "x"));
    EXPECT_FALSE(MatchesAny({"*.c"}, "x.h"));
}

TEST(Wildcard, CollectFilesFromTree) {
    // The process id keeps test runs at the same time from sharing a folder.
    std::string base = platform::GetTempPath() + "collect" + std::to_string(getpid()) + "\\";
    ASSERT_TRUE(platform::CreateDirectory(base));
    ASSERT_TRUE(platform::CreateDirectory(base + "docs"));
    ASSERT_TRUE(platform::CreateDirectory(base + "docs\\deep"));
    for (const char *f : {"top.txt", "docs\\a.txt", "docs\\deep\\b.c"}) {
        platform::UniqueFile file(platform::OpenFile(base + f, "wb"));
        ASSERT_TRUE(file) << f;
    }
    // The order in which files are found is not part of the check, so results with more than one
    // name are sorted.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Even without the recursive flag, docs\*.* and the bare folder docs reach into docs\deep.
    // Results are relative to the base.
    EXPECT_EQ(sorted(CollectFiles(base, "docs\\*.*", false)),
              (std::vector<std::string>{"docs\\a.txt", "docs\\deep\\b.c"}));
    EXPECT_EQ(sorted(CollectFiles(base, "docs", false)), (std::vector<std::string>{"docs\\a.txt", "docs\\deep\\b.c"}));
    EXPECT_EQ(CollectFiles(base, "*.txt", false), (std::vector<std::string>{"top.txt"}));
    // For a pattern without a folder the flag decides: false stays in the base folder, true also
    // finds docs\a.txt.
    EXPECT_EQ(sorted(CollectFiles(base, "*.txt", true)), (std::vector<std::string>{"docs\\a.txt", "top.txt"}));
    EXPECT_EQ(CollectFiles(base, "top.txt", false), (std::vector<std::string>{"top.txt"}));
    EXPECT_TRUE(CollectFiles(base, "missing.txt", false).empty());
}
