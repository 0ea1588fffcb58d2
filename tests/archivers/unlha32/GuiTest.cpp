// With a Qt application the questions are Qt dialogs owned by the caller's window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <set>
#include <sstream>

#include "LhaProgress.h"
#include "LhaSession.h"
#include "LhaTestUtil.h"
#include "common/CancelProgressLater.h"
#include "common/OutputBuffer.h"

using namespace unlha_test;

namespace {

int RunWith(QWidget *owner, const std::string &utf8, std::string *output = nullptr) {
    std::vector<char> buf(1 << 20, '\0');
    archivers::OutputBuffer text(buf.data(), static_cast<uint32_t>(buf.size()));
    int rc = unlha::RunCommand(owner, platform::Sjis(utf8), text);
    if (output) *output = platform::Cp932ToUtf8(buf.data());
    return rc;
}

// Answers the next modal dialog with act (called with the dialog) once it shows.
template <typename Dialog, typename Act>
void AnswerNext(QWidget *owner, Act act, std::vector<QString> *seen) {
    QTimer::singleShot(20, [=]() {
        auto *d = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!d) {
            AnswerNext<Dialog>(owner, act, seen);
            return;
        }
        EXPECT_EQ(d->parentWidget(), owner);
        if (seen) seen->push_back(d->windowTitle());
        act(d);
    });
}

}  // namespace

TEST(Gui, QuestionsAreDialogsOfTheOwnerWindow) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QApplication app(argc, argv);
    QWidget window;
    Scratch s;
    WriteFile(s / "src" / "a.txt", Text(1000));
    fs::path arc = s / "g.lzh";
    std::string out;
    ASSERT_EQ(RunWith(&window, "a \"" + Dos(arc) + "\" \"" + DosFolder(s / "src") + "\" a.txt", &out), 0) << out;

    // Rename: one input dialog per member.
    std::vector<QString> seen;
    AnswerNext<QInputDialog>(
        &window,
        [](QInputDialog *d) {
            d->setTextValue(QStringLiteral("b.txt"));
            d->accept();
        },
        &seen);
    ASSERT_EQ(RunWith(&window, "n -p \"" + Dos(arc) + "\" a.txt", &out), 0) << out;
    EXPECT_EQ(seen.size(), 1u);
    ASSERT_EQ(RunWith(&window, "l \"" + Dos(arc) + "\"", &out), 0);
    EXPECT_NE(out.find("b.txt"), std::string::npos) << out;

    // -jyo0: the overwrite question; "No" keeps the file.
    fs::path d = s / "out";
    WriteFile(d / "b.txt", "mine");
    AnswerNext<QMessageBox>(
        &window,
        [](QMessageBox *b) {
            for (QAbstractButton *btn : b->buttons())
                if (b->buttonRole(btn) == QMessageBox::NoRole) {
                    btn->click();
                    return;
                }
        },
        &seen);
    EXPECT_EQ(RunWith(&window, "e -c -jyo0 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out), TANSU_ARC_OK_WARNING)
        << out;
    EXPECT_EQ(ReadFile(d / "b.txt"), "mine");
    EXPECT_EQ(seen.size(), 2u);

    // -jyc0: asked before the destination is made; "No" stops.
    AnswerNext<QMessageBox>(
        &window, [](QMessageBox *b) { b->button(QMessageBox::No)->click(); }, &seen);
    EXPECT_EQ(RunWith(&window, "x -jyc0 \"" + Dos(arc) + "\" \"" + DosFolder(s / "new") + "\"", &out), 0x8020) << out;
    EXPECT_FALSE(fs::exists(s / "new"));
}

// -gn1 with an owner window shows the progress dialog during x, t and a; its Cancel stops the
// command with nothing half written and the archive unchanged.  -gn0, or no owner, shows nothing.
TEST(Gui, ProgressDialogCancelStopsCleanly) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QApplication app(argc, argv);
    QWidget window;
    unlha::CommandProgress::SetShowDelay(std::chrono::milliseconds(0));
    Scratch s;
    WriteFile(s / "src" / "a.txt", Text(500000, 3));
    WriteFile(s / "src" / "b.bin", Binary(300000, 4));
    WriteFile(s / "more" / "c.txt", Text(200000, 5));
    fs::path arc = s / "p.lzh";
    std::string out;
    ASSERT_EQ(RunWith(&window, "a \"" + Dos(arc) + "\" \"" + DosFolder(s / "src") + "\" a.txt b.bin", &out), 0) << out;
    const std::string original = ReadFile(arc);

    int shown = 0;
    QTimer cancelWhenShown;
    QObject::connect(&cancelWhenShown, &QTimer::timeout, [&]() {
        for (auto *d : window.findChildren<QProgressDialog *>()) {
            if (!d->isVisible() || d->wasCanceled()) continue;
            ++shown;
            d->cancel();
        }
    });
    cancelWhenShown.start(0);

    const fs::path dest = s / "out";
    const struct {
        const char *what;
        std::string line;
    } commands[] = {
        {"extract", "x -gf0 -gn1 -y1 \"" + Dos(arc) + "\" \"" + DosFolder(dest) + "\""},
        {"test", "t -gf0 -gn1 \"" + Dos(arc) + "\""},
        {"add", "a -gf0 -gn2 \"" + Dos(arc) + "\" \"" + DosFolder(s / "more") + "\" c.txt"},
    };
    for (const auto &c : commands) {
        shown = 0;
        EXPECT_EQ(RunWith(&window, c.line, &out), 0x8020) << c.what << out;
        EXPECT_EQ(shown, 1) << c.what;
    }
    EXPECT_TRUE(Tree(dest).empty());  // no member, no temporary file
    EXPECT_EQ(ReadFile(arc), original);
    std::vector<fs::path> left;
    for (auto &e : fs::directory_iterator(s.root)) left.push_back(e.path().filename());
    EXPECT_EQ(left.size(), 4u);  // src, more, out, p.lzh: no temporary archive

    // Without -gn1, or without an owner window, the commands run to the end and show nothing.
    shown = 0;
    EXPECT_EQ(RunWith(&window, "x -gf0 -gn0 -y1 \"" + Dos(arc) + "\" \"" + DosFolder(dest) + "\"", &out), 0) << out;
    EXPECT_EQ(RunWith(nullptr, "t -gf0 -gn1 \"" + Dos(arc) + "\"", &out), 0) << out;
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(Tree(dest), Tree(s / "src"));
    unlha::CommandProgress::SetShowDelay(std::chrono::milliseconds(600));
}

// The move command asks before deleting the added files; -jyd1 (sent by the program's
// recompression and move-add) deletes them without a question.
TEST(Gui, MoveAsksBeforeDeletingUnlessTold) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QApplication app(argc, argv);
    QWidget window;
    Scratch s;
    int asked = 0;
    QTimer answerNo;
    QObject::connect(&answerNo, &QTimer::timeout, [&]() {
        if (auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++asked;
            b->button(QMessageBox::No)->click();
        }
    });
    answerNo.start(5);
    struct Case {
        const char *switches;
        int questions;
        bool deleted;
    };
    const Case cases[] = {{"", 1, false}, {"-jyd1 ", 0, true}, {"-jyd1 -a1x1 ", 0, true}};
    for (const Case &c : cases) {
        WriteFile(s / "src" / "a.txt", Text(1000));
        asked = 0;
        std::string out;
        EXPECT_EQ(RunWith(&window,
                          std::string("m ") + c.switches + "\"" + Dos(s / "m.lzh") + "\" \"" + DosFolder(s / "src") +
                              "\" a.txt",
                          &out),
                  0)
            << c.switches << out;
        EXPECT_EQ(asked, c.questions) << c.switches;
        EXPECT_EQ(!fs::exists(s / "src" / "a.txt"), c.deleted) << c.switches;
    }
}

// Many small members on worker threads: Cancel keeps the members done before it, each whole and
// told, and leaves nothing of the ones after it: neither their files nor the folders made for them
// (a folder that stood before stays, empty or not).
TEST(Gui, CancelDuringManySmallMembersKeepsADonePrefix) {
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QApplication app(argc, argv);
    QWidget window;
    unlha::CommandProgress::SetShowDelay(std::chrono::milliseconds(0));
    Scratch s;
    constexpr int kMembers = 5000, kPerFolder = 10;
    auto folderOf = [](int i) { return "d" + std::to_string(100 + i / kPerFolder); };
    for (int i = 0; i < kMembers; ++i)
        WriteFile(s / "src" / folderOf(i) / ("f" + std::to_string(10000 + i) + ".txt"), Text(1500 + i % 700, i));
    const fs::path arc = s / "many.lzh";
    std::string out;
    ASSERT_EQ(RunWith(&window, "a -x1 -r1 \"" + Dos(arc) + "\" \"" + DosFolder(s / "src") + "\" *.txt", &out), 0)
        << out;

    testkit::CancelProgressLater cancelLater(window);
    const fs::path dest = s / "out";
    // Folders that stand before the run: the last two members' folders, one of them holding a file.
    const std::string before[] = {folderOf(kMembers - 1), folderOf(kMembers - 1 - kPerFolder)};
    fs::create_directories(dest / before[0]);
    WriteFile(dest / before[1] / "mine.txt", "mine");
    ::setenv("TANSU_EXTRACT_THREADS", "2", 1);
    EXPECT_EQ(RunWith(&window, "x -gf0 -gn1 \"" + Dos(arc) + "\" \"" + DosFolder(dest) + "\"", &out), 0x8020) << out;
    ::unsetenv("TANSU_EXTRACT_THREADS");
    unlha::CommandProgress::SetShowDelay(std::chrono::milliseconds(600));

    // The output names members in archive order up to the cancel; exactly those are on disk.
    std::vector<std::string> told;
    std::istringstream lines(out);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("解凍: ", 0) == 0) {
            const std::size_t file = line.rfind('\\'), folder = line.rfind('\\', file - 1);
            told.push_back(line.substr(folder + 1, file - folder - 1) + "/" + line.substr(file + 1));
        }
        if (!line.empty()) last = line;
    }
    EXPECT_EQ(last, "中止しました");
    ASSERT_LT(told.size(), std::size_t(kMembers));
    std::vector<std::pair<std::string, std::string>> expected{{before[1] + "/mine.txt", "mine"}};
    std::set<std::string> folders(std::begin(before), std::end(before));
    for (const std::string &n : told) {
        expected.emplace_back(n, ReadFile(s / "src" / n));
        folders.insert(n.substr(0, n.find('/')));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(dest), expected);  // no member after the cancel, no temporary file
    std::set<std::string> left;
    for (auto &e : fs::directory_iterator(dest))
        if (e.is_directory()) left.insert(e.path().filename().string());
    EXPECT_EQ(left, folders);  // no folder made for a member after the cancel
    // Archive order: the listing's.
    std::vector<char> text(1 << 20, '\0');
    archivers::OutputBuffer listing(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_EQ(unlha::RunCommand(nullptr, platform::Sjis("l \"" + Dos(arc) + "\""), listing), 0);
    out = platform::Cp932ToUtf8(text.data());
    std::vector<std::string> listed;
    std::istringstream list(out);
    while (std::getline(list, line))
        if (line.find(".txt") != std::string::npos) {
            if (line.back() == '\r') line.pop_back();
            std::string member = line.substr(line.rfind(' ') + 1);
            std::replace(member.begin(), member.end(), '\\', '/');
            listed.push_back(member);
        }
    ASSERT_EQ(listed.size(), std::size_t(kMembers));
    EXPECT_TRUE(std::equal(told.begin(), told.end(), listed.begin()));
}
