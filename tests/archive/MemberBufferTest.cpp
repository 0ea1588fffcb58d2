/*
 * Tests how one archive member gets into memory, either through the built-in LZH decoder or by
 * extracting it with an archiver library into a work folder. Small archives are made with
 * command-line tools, loaded through a MemberBuffer and compared with the original data. A buffer
 * needs its archive kind set first and, for the second way, a library attached for that kind. The
 * decoder switch, the event hooks and the current folder are shared by the whole process, so tests
 * set what they need and put back the switch and the hooks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "LzhTestSupport.h"
#include "archive/ArchiverLibrary.h"
#include "archive/MemberBuffer.h"
#include "lzh/LzhUi.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"
#include "settings/AppSettings.h"

using namespace lzhtest;

namespace {

// Counts the calls of BuildLines() and reports success, so a test can tell whether loading got as
// far as splitting the data into lines.
struct LhaBuffer : MemberBuffer {
    int lines = 0;
    bool BuildLines() override {
        ++lines;
        return true;
    }
};

std::string SmallArchive() {
    const std::string folder = FreshFolder("small");
    WriteFile(folder + "/src/a.txt", SampleText(5000, 9));
    // The function returns a value, so it cannot use ASSERT, which needs a void function. A failed
    // command is reported and the path is returned all the same.
    EXPECT_EQ(Shell("cd '" + folder + "/src' && lha a0o5q ../a.lzh a.txt >/dev/null 2>&1"), 0);
    return folder + "/a.lzh";
}

}  // namespace

TEST(MemberBuffer, ExtractToMemoryOnlyForLzhWithTheDecoderOn) {
    LhaBuffer buffer;
    const std::string archive = Dos(PeerArchive(2, "o6"));
    // Starts at -1 so that the 0 expected after the refused call must have been written by
    // ExtractToMemory().
    int64_t result = -1;
    EXPECT_FALSE(buffer.ExtractToMemory(nullptr, archive, "text.txt", result));  // kind not set
    EXPECT_EQ(result, 0);
    buffer.SetArchiveKind(MemberBuffer::kLzh);
    MemoryBlock block = buffer.ExtractToMemory(nullptr, archive, "text.txt", result);
    ASSERT_TRUE(block);
    // On success the result is the size of the decoded member in bytes.
    EXPECT_EQ(result, 150000);

    // With the decoder switched off the same request gives no block. The switch is global and goes
    // back to 1 for the tests that follow.
    AppSettings::Global().UseLhaDecode = 0;
    EXPECT_FALSE(buffer.ExtractToMemory(nullptr, archive, "text.txt", result));
    AppSettings::Global().UseLhaDecode = 1;

    // A member held in the work folder is read from there.
    buffer.GetWorkArea().RecordTempFile(std::string_view("text.txt"), true);
    // The name was recorded as "text.txt" and is asked for as "TEXT.TXT", so the lookup must
    // ignore case. The empty block comes with result 0.
    EXPECT_FALSE(buffer.ExtractToMemory(nullptr, archive, "TEXT.TXT", result));
    EXPECT_EQ(result, 0);
}

TEST(MemberBuffer, CancelledDecodingWarnsAndLoadsNothing) {
    platform::EventHooks events;
    // Reports a mouse interrupt at each poll, so decoding is cancelled the first time it asks.
    events.pollInterrupt = [] { return int(platform::kInterruptMouse); };
    platform::SetEventHooks(events);
    platform::ScriptedAnswerer answers;
    LhaBuffer buffer;
    buffer.SetArchiveKind(MemberBuffer::kLzh);
    EXPECT_FALSE(buffer.LoadMember(nullptr, Dos(PeerArchive(1, "o5")), "text.txt"));
    // The hooks are global; left in place they would cancel decoding in later tests too.
    platform::SetEventHooks(platform::EventHooks{});
    EXPECT_EQ(answers.Texts(), std::vector<std::string>{platform::Sjis("解凍を中断しました。")});
    EXPECT_EQ(answers.m_shown.at(0).flags & platform::MB_ICONMASK, platform::MB_ICONEXCLAMATION);
    // A cancelled load must stop before the split and leave the buffer empty.
    EXPECT_EQ(buffer.lines, 0);
    EXPECT_EQ(buffer.DataSize(), 0u);
}

TEST(MemberBuffer, LoadMemberFallsBackToTheLibraryIntoTheWorkFolder) {
    // The library is found in the program's folder or, here, the current folder.
    ASSERT_TRUE(platform::SetCurrentDirectory(Dos(TANSU_BIN_DIR)));
    LhaLibrary library;
    if (!library.IsFound()) GTEST_SKIP() << "Unlha32 not built";
    const std::string path = SmallArchive();

    LhaBuffer buffer;
    buffer.SetArchiveKind(MemberBuffer::kLzh);
    buffer.AttachLibrary(MemberBuffer::kLzh, &library);
    AppSettings::Global().UseLhaDecode = 0;  // straight to the library
    platform::ScriptedAnswerer answers;
    ASSERT_TRUE(buffer.LoadMember(nullptr, Dos(path), "a.txt")) << ::testing::PrintToString(answers.Texts());
    AppSettings::Global().UseLhaDecode = 1;
    EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.DataSize()), SampleText(5000, 9));
    // One zero byte follows the data and is not counted in DataSize().
    EXPECT_EQ(buffer.Data()[buffer.DataSize()], 0);
    EXPECT_EQ(buffer.lines, 1);
    // With false as the second argument the call asks whether the name is recorded. Here it shows
    // that the member came through the work folder.
    EXPECT_TRUE(buffer.GetWorkArea().RecordTempFile(std::string_view("a.txt"), false));
    const std::string copy = buffer.ExtractToWorkFolder(nullptr, Dos(path), "a.txt");
    // The folder text already ends in a separator, so the name is appended directly.
    EXPECT_EQ(copy, buffer.GetWorkArea().Folder() + "a.txt");

    // Names that would leave the work folder or the command line's quotes are refused.
    for (const char *bad : {"../x.txt", "dir\\..\\..\\x", "\\abs.txt", "C:x.txt", "a\"b.txt"})
        EXPECT_EQ(buffer.ExtractToWorkFolder(nullptr, Dos(path), bad), "") << bad;
    // The recorded files are removed before the folder that holds them.
    buffer.GetWorkArea().DeleteTempFiles();
    buffer.GetWorkArea().DeleteWorkFolder();
}

// Blanks in the folder and member names check that they reach the library as one argument. The ZIP
// archives cover a bare name and one with a folder in it.
TEST(MemberBuffer, ExtractsZipAndArjMembersThroughTheirLibraries) {
    ASSERT_TRUE(platform::SetCurrentDirectory(Dos(TANSU_BIN_DIR)));
    const std::string folder = FreshFolder("zip-arj");
    WriteFile(folder + "/src/sub dir/a b.txt", std::string("zip and arj member\n"));
    // Packed from inside the folder, so the member is stored as "a b.txt". The next command runs
    // one level higher and stores "sub dir/a b.txt".
    ASSERT_EQ(Shell("cd '" + folder + "/src/sub dir' && zip -q ../../a.zip 'a b.txt'"), 0);
    ASSERT_EQ(Shell("cd '" + folder + "/src' && zip -q ../b.zip 'sub dir/a b.txt'"), 0);
    ASSERT_EQ(Shell("cd '" + folder + "/src/sub dir' && arj a -y ../../a.arj 'a b.txt' >/dev/null 2>&1"), 0);
    ZipLibrary zip;
    ArjLibrary arj;
    struct Case {
        int kind;
        ArchiverLibrary *library;
        std::string archive, member;
    };
    const Case cases[] = {
        {MemberBuffer::kZip, &zip, folder + "/a.zip", "a b.txt"},
        {MemberBuffer::kZip, &zip, folder + "/b.zip", "sub dir/a b.txt"},
        {MemberBuffer::kArj, &arj, folder + "/a.arj", "a b.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        // Skipping ends the whole test, so the cases after a missing library do not run either.
        if (!c.library->IsFound()) GTEST_SKIP() << c.library->FileName() << " not built";
        // A new buffer for each case keeps the library, data and recorded files of one from
        // affecting the next.
        LhaBuffer buffer;
        buffer.SetArchiveKind(c.kind);
        buffer.AttachLibrary(c.kind, c.library);
        platform::ScriptedAnswerer answers;
        ASSERT_TRUE(buffer.LoadMember(nullptr, Dos(c.archive), c.member)) << ::testing::PrintToString(answers.Texts());
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.Data()), buffer.DataSize()),
                  "zip and arj member\n");
        EXPECT_TRUE(buffer.GetWorkArea().RecordTempFile(std::string_view(c.member), false));
        buffer.GetWorkArea().DeleteTempFiles();
        buffer.GetWorkArea().DeleteWorkFolder();
    }
}

TEST(MemberBuffer, CancelledSplitOfADecodedMemberEndsTheLoad) {
    // A split cancelled by the user is not followed by an extraction through the library.
    ASSERT_TRUE(platform::SetCurrentDirectory(Dos(TANSU_BIN_DIR)));
    // The library must be present and attached, otherwise there would be nothing to fall back to
    // and the test would pass without showing anything.
    LhaLibrary library;
    if (!library.IsFound()) GTEST_SKIP() << "Unlha32 not built";
    struct CancelledBuffer : MemberBuffer {
        int lines = 0;
        bool BuildLines() override {
            ++lines;
            // Stands for the user cancelling the split into lines.
            return false;
        }
    } buffer;
    buffer.SetArchiveKind(MemberBuffer::kLzh);
    buffer.AttachLibrary(MemberBuffer::kLzh, &library);
    const std::string path = SmallArchive();
    EXPECT_FALSE(buffer.LoadMember(nullptr, Dos(path), "a.txt"));
    // One call means that the load did not fetch the member a second time and split it again.
    EXPECT_EQ(buffer.lines, 1);
    // No file was recorded, so the library did not extract the member into the work folder.
    EXPECT_FALSE(buffer.GetWorkArea().RecordTempFile(std::string_view("a.txt"), false));
    buffer.GetWorkArea().DeleteWorkFolder();
}
