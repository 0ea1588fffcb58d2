// Cancel through the progress dialog while many small members are extracted on worker threads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <set>
#include <sstream>

#include "ZipTestKit.h"
#include "common/CancelProgressLater.h"
#include "common/OutputBuffer.h"
#include "common/Progress.h"
#include "platform/Cp932.h"

using namespace testkit;
using namespace ziptest;

// The members done before the cancel stay, each whole and told in archive order; nothing of the
// later ones stays: neither their files nor the folders made for them. Folders that stood before
// stay, empty or not.
TEST(Unzip32Cancel, KeepsTheMembersDoneAndNoFolderMadeForTheRest) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QApplication app(argc, argv);
    QWidget window;
    // This is a static setting that outlives the test, so it is given 600 and 100 ms once the run
    // is over.
    archivers::Progress::SetTimings(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    TempDir tmp;
    constexpr int kMembers = 3000, kPerFolder = 10;
    // Ten members share a folder: members 0 to 9 go to d100 and member 2999 to d399, 300 folders
    // in all.
    auto folderOf = [](int i) { return "d" + std::to_string(100 + i / kPerFolder); };
    std::vector<ZipMember> members;
    // Sizes run from 1500 to 2199 bytes and the letter changes from one member to the next, so a
    // cut or swapped file shows in the comparison of contents.
    for (int i = 0; i < kMembers; ++i)
        members.push_back({folderOf(i) + "/f" + std::to_string(10000 + i) + ".txt",
                           std::string(1500 + i % 700, static_cast<char>('a' + i % 26))});
    const std::string zip = tmp.Path() + "/many.zip", dest = tmp.Path() + "/out";
    WriteBytes(zip, StoredZip(members));
    // These are d399 and d398, the last two folders in archive order and so the least likely to be
    // reached. The first stays empty, the second holds a file of its own.
    const std::string before[] = {folderOf(kMembers - 1), folderOf(kMembers - 1 - kPerFolder)};
    fs::create_directories(dest + "/" + before[0]);
    WriteBytes(dest + "/" + before[1] + "/mine.txt", "mine");

    // The cancel has to be arranged first, because RunCommand does not return until the run has
    // ended.
    testkit::CancelProgressLater cancelLater(window);
    std::vector<char> text(1 << 20, '\0');
    archivers::OutputBuffer out(text.data(), static_cast<uint32_t>(text.size()));
    ::setenv("TANSU_EXTRACT_THREADS", "2", 1);
    const int rc = unzip32::RunCommand(&window, "-x -j -o \"" + Dos(zip) + "\" \"" + DosFolder(dest) + "\"", out);
    ::unsetenv("TANSU_EXTRACT_THREADS");
    archivers::Progress::SetTimings(std::chrono::milliseconds(600), std::chrono::milliseconds(100));
    const std::string said = platform::Cp932ToUtf8(text.data());
    EXPECT_EQ(rc, archivers::kErrUserCancel) << said;

    std::vector<std::string> told;
    std::istringstream lines(said);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string extracted = "  展開  ";
        if (line.rfind(extracted, 0) != 0) continue;
        std::string rel = line.substr(extracted.size());
        std::replace(rel.begin(), rel.end(), '\\', '/');
        told.push_back(rel);
    }
    // Were all 3000 told, the run would prove nothing about a cancel. The check also keeps
    // members[i] in range in the loop below.
    ASSERT_LT(told.size(), std::size_t(kMembers)) << "finished before the cancel";
    std::map<std::string, std::string> expected{{before[1] + "/mine.txt", "mine"}};
    std::set<std::string> folders(std::begin(before), std::end(before));
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i], members[i].name);
        expected[members[i].name] = members[i].data;
        // Members of one folder add it once: 25 members told give d100, d101 and d102.
        folders.insert(folderOf(static_cast<int>(i)));
    }
    EXPECT_EQ(Tree(dest), expected);
    std::set<std::string> left;
    // The empty d399 has no entry in expected, so folders are compared by themselves.
    for (auto &e : fs::directory_iterator(dest))
        if (e.is_directory()) left.insert(e.path().filename().string());
    EXPECT_EQ(left, folders);
}
