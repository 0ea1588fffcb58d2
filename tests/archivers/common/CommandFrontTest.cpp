// The shell fronts: which arguments become DOS paths, and their exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "common/ArchiverTestKit.h"
#include "common/CommandFront.h"
#include "platform/Cp932.h"

using namespace archivers;
using namespace testkit;

namespace {

// Runs the test in folder (the fronts resolve relative arguments against the current folder).
class InFolder {
public:
    explicit InFolder(const std::string &folder) {
        char buf[4096];
        // If the current folder cannot be read, the root stands in, so the destructor still has a
        // folder to return to.
        m_old = getcwd(buf, sizeof buf) ? buf : "/";
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~InFolder() { EXPECT_EQ(chdir(m_old.c_str()), 0); }

private:
    std::string m_old;
};

}  // namespace

TEST(CommandFront, OnlyTheArchiveTheDestinationAndResponseFilesBecomePaths) {
    TempDir here;
    // Folders named x, l and a.txt exist on purpose: a command word or a member name must not
    // become a path just because a folder of that name is there.
    for (const char *folder : {"x", "l", "docs", "a.txt"}) fs::create_directories(here.Path() + "/" + folder);
    WriteBytes(here.Path() + "/name.txt", "");
    // Declared after the temporary folder, so it is destroyed first and the current folder is left
    // before that folder is removed.
    InFolder cd(here.Path());
    const std::string d = Dos(here.Path()) + "\\";
    // The flag tells whether a command word comes first, as in "x", or only switches, as in "-x".
    // The list holds the commands that take a destination.
    const FrontSyntax arj{true, {"x", "e"}}, zip{false, {"-x", "-u"}};
    struct Case {
        const FrontSyntax *syntax;
        std::vector<std::string> args;
        std::string line;
    };
    // Only the operand right after the archive can be the destination, and only if it ends in a
    // slash or is an existing folder. So "x t.arj docs" gives a DOS path with a closing backslash,
    // while in "e t.arj name.txt docs" the file comes first and docs stays a name. A response file
    // becomes a path without quotes.
    const Case cases[] = {
        {&arj, {"x", "t.arj", "out/", "name.txt"}, "x \"" + d + "t.arj\" \"" + d + "out\\\" \"name.txt\""},
        {&arj, {"-y", "x", "t.arj", "docs"}, "-y x \"" + d + "t.arj\" \"" + d + "docs\\\""},
        {&arj, {"l", "t.arj"}, "l \"" + d + "t.arj\""},
        {&arj, {"t", "t.arj", "a.txt"}, "t \"" + d + "t.arj\" \"a.txt\""},  // no destination for a test
        {&arj, {"e", "t.arj", "name.txt", "docs"}, "e \"" + d + "t.arj\" \"name.txt\" \"docs\""},
        {&arj, {"x", "t.arj", "@list"}, "x \"" + d + "t.arj\" @" + d + "list"},
        {&zip, {"-t", "t.zip", "docs"}, "-t \"" + d + "t.zip\" \"docs\""},
        {&zip, {"-x", "-o", "t.zip", "docs", "name.txt"}, "-x -o \"" + d + "t.zip\" \"" + d + "docs\\\" \"name.txt\""},
        {&zip, {"-l", "x"}, "-l \"" + d + "x\""},
    };
    for (const auto &c : cases) {
        std::string line, error;
        ASSERT_TRUE(BuildFrontCommand(c.args, *c.syntax, line, error)) << error;
        EXPECT_EQ(line, c.line);
    }
}

// Files to add stay relative to the current folder (DOS form); only a base folder ending in '/' and
// absolute names become DOS paths.
TEST(CommandFront, FilesToAddStayRelative) {
    TempDir here;
    for (const char *folder : {"a", "l", "docs"}) fs::create_directories(here.Path() + "/" + folder);
    WriteBytes(here.Path() + "/name.txt", "");
    InFolder cd(here.Path());
    const std::string d = Dos(here.Path()) + "\\";
    // The third list names the commands that add files; for these, the operand after the archive
    // is not taken as a destination.
    const FrontSyntax lha{true, {"x", "e"}, {"a", "u", "m"}};
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // The folder docs exists but has no slash, so "a" keeps it as a name to add. "base/" does not
    // exist, yet its slash alone makes it the base folder. Wildcards such as *.c are passed on
    // unexpanded, and "d", found in neither list, leaves its operands as names.
    const Case cases[] = {
        {{"l", "t.lzh"}, "l \"" + d + "t.lzh\""},
        {{"a", "-x1", "-r2", "t.lzh", "docs"}, "a -x1 -r2 \"" + d + "t.lzh\" \"docs\""},
        {{"a", "t.lzh", "docs/sub/x.txt", "name.txt", "*.c"},
         "a \"" + d + "t.lzh\" \"docs\\sub\\x.txt\" \"name.txt\" \"*.c\""},
        {{"u", "t.lzh", "base/", "a"}, "u \"" + d + "t.lzh\" \"" + d + "base\\\" \"a\""},
        {{"m", "t.lzh", "/abs/f.txt", "../up.txt"},
         "m \"" + d + "t.lzh\" \"" + Dos("/abs/f.txt") + "\" \"..\\up.txt\""},
        {{"x", "t.lzh", "out/", "name.txt"}, "x \"" + d + "t.lzh\" \"" + d + "out\\\" \"name.txt\""},
        {{"d", "t.lzh", "docs"}, "d \"" + d + "t.lzh\" \"docs\""},
    };
    for (const auto &c : cases) {
        std::string line, error;
        ASSERT_TRUE(BuildFrontCommand(c.args, lha, line, error)) << error;
        EXPECT_EQ(line, c.line);
    }
}

TEST(CommandFront, ExitStatusTellsSkippedFromFailed) {
    struct Case {
        int result, status;
    };
    // Status 1 stands for a run that ended with a warning or found nothing to work on, 2 for a
    // real failure.
    const Case cases[] = {{kOk, 0},         {TANSU_ARC_OK_WARNING, 1}, {kErrNotExist, 1},
                          {kErrFileCrc, 2}, {kErrCommandName, 2},      {kErrHeaderBroken, 2}};
    for (const auto &c : cases) EXPECT_EQ(FrontExitStatus(c.result), c.status) << c.result;

    // Through the real fronts: a kept file is 1, a damaged member 2.
    TempDir tmp;
    const std::string zip = std::string(TANSU_FIXTURE_DIR) + "/unzip32/mixed.zip";
    const std::string arj = std::string(TANSU_FIXTURE_DIR) + "/unarj32/m1.arj";
    const std::string bin = std::string(TANSU_BIN_DIR) + "/";
    // A front that dies from a signal gives -1, so a crash cannot pass for one of the expected
    // statuses.
    auto status = [](const std::string &command) {
        int st = 0;
        Shell(command + " >/dev/null", &st);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    const std::string out = Quote(tmp.Path() + "/out/");
    // The order matters: this run puts the files in place that the next one, with -n, finds and
    // keeps. The ARJ pair below works the same way.
    EXPECT_EQ(status(bin + "unzip32 -x -j " + Quote(zip) + " " + out), 0);
    EXPECT_EQ(status(bin + "unzip32 -x -j -n " + Quote(zip) + " " + out), 1);
    EXPECT_EQ(status(bin + "unarj32 x -y " + Quote(arj) + " " + out), 0);
    EXPECT_EQ(status(bin + "unarj32 x -c -y -n " + Quote(arj) + " " + out), 1);
    std::string bad = ReadBytes(arj);
    // Flips one bit 400 bytes after the start of the stored name. The fixture must contain that
    // name, because the offset is counted from where it is found.
    bad[bad.find("docs/seq.txt") + 400] ^= 0x20;
    WriteBytes(tmp.Path() + "/bad.arj", bad);
    EXPECT_EQ(status(bin + "unarj32 t " + Quote(tmp.Path() + "/bad.arj")), 2);
    // The file is an ARJ archive, so the ZIP front must fail on it as well.
    EXPECT_EQ(status(bin + "unzip32 -t " + Quote(tmp.Path() + "/bad.arj")), 2);
}

// Text streamed in pieces comes out as the whole text written at once, wherever the pieces are cut
// (inside a double-byte character, between CR and LF), and ends at a NUL like text read from a buffer.
TEST(CommandFront, StreamedTextEqualsTheWholeTextWherePiecesAreCut) {
    const std::string sjis = platform::Sjis("一行目 日本語\r\nascii line\r\n表示\r\nlast without end");
    // Runs the writer on a temporary file and returns the bytes that arrived. The rewind is needed
    // between writing to a stream and reading from it.
    auto written = [](const std::function<void(std::FILE *)> &write) {
        std::FILE *f = std::tmpfile();
        write(f);
        std::fflush(f);
        std::rewind(f);
        std::string s;
        for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(char(c));
        std::fclose(f);
        return s;
    };
    const std::string whole = written([&](std::FILE *f) { WriteFrontText(sjis, f); });
    // Checks the reference itself, converted and with LF line ends. Otherwise the comparisons
    // below would also pass if both ways of writing were wrong alike.
    ASSERT_NE(whole.find("表示\nlast without end"), std::string::npos);
    // The first cut visits every byte offset, and the second starts at the first and moves on by
    // three. Equal cuts or cuts at the ends give empty pieces, which must change nothing.
    for (std::size_t i = 0; i <= sjis.size(); ++i)
        for (std::size_t j = i; j <= sjis.size(); j += 3) {
            const std::string got = written([&](std::FILE *f) {
                FrontTextStream stream(f);
                stream.Write(std::string_view(sjis).substr(0, i));
                stream.Write(std::string_view(sjis).substr(i, j - i));
                stream.Write(std::string_view(sjis).substr(j));
                stream.Finish();
            });
            ASSERT_EQ(got, whole) << i << " " << j;
        }
    const std::string cut = written([&](std::FILE *f) {
        FrontTextStream stream(f);
        stream.Write("one\r\ntw");
        // The length 9 is given because a view made from the bare literal would stop at the NUL.
        // Neither the rest of this piece nor the whole next one may be written.
        stream.Write(std::string_view("o\0three\r\n", 9));
        stream.Write("four\r\n");
        stream.Finish();
    });
    EXPECT_EQ(cut, "one\ntwo");
}
