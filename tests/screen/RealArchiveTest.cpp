// The main screen on a real archive opened through the LHA library.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>
#include <cstdlib>
#include <filesystem>

#include "ScreenFixture.h"
#include "app/MainFrame.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/MessageBox.h"
#include "screen/Headless.h"

using namespace screen_test;
namespace fs = std::filesystem;

namespace {

// Opens the fixture archive with Shift-JIS member names; false when the library is not built.
bool OpenFixture(CTansuDoc &doc, std::string &native) {
    if (!fs::exists(fs::path(TANSU_BIN_DIR) / "Unlha32.so")) return false;
    const char *path = std::getenv("PATH");
    // With the build folder in front, a search by PATH looks there first. An unset PATH counts as
    // empty, and search is composed before setenv because the pointer from getenv may not survive
    // that call. The change lasts for the rest of the process.
    const std::string search = std::string(TANSU_BIN_DIR) + ":" + (path ? path : "");
    setenv("PATH", search.c_str(), 1);
    native = (QDir::tempPath() + QStringLiteral("/sjis_names.lzh")).toStdString();
    // The test opens a copy in the temp folder, so the fixture itself is not touched. An earlier
    // test may have left the same file there, and without overwrite_existing copy_file would
    // throw.
    fs::copy_file(std::string(TANSU_FIXTURE_DIR) + "/screen/sjis_names.lzh", native,
                  fs::copy_options::overwrite_existing);
    const auto dos = platform::ToDosPath(native);
    return dos && doc.OnOpenDocument(*dos);
}

}  // namespace

TEST(RealArchive, ShiftJisNamesOnTheGrid) {
    platform::ScriptedAnswerer answers;
    CTansuDoc doc;
    std::string native;
    if (!OpenFixture(doc, native)) GTEST_SKIP() << "Unlha32.so is not built";
    ASSERT_EQ(doc.GetCount(), 4);
    CTansuView view(&doc);
    Open(view);
    // The stem of 10 bytes gives every line the 18-cell name layout.
    EXPECT_EQ(Text(view, 3, 4, 18), "日本語ﾌｧｲﾙ    .txt");
    // 日本語 fills cells 3 to 8, two for each character, so the kana begin at cell 9. With four
    // one-cell kana the stem is 10 cells, padded to 14 before the 4-cell extension.
    const platform::Canvas &c = view.GetCanvas();
    EXPECT_EQ(c.Cell(3, 4).text, "日");  // kanji: two cells
    EXPECT_TRUE(c.Cell(4, 4).continuation);
    EXPECT_EQ(c.Cell(9, 4).text, "ﾌ");  // half-width kana: one cell
    EXPECT_EQ(c.Cell(10, 4).text, "ｧ");
    EXPECT_EQ(Text(view, 3, 5, 18), "ｶﾅ            .txt");
    EXPECT_EQ(Text(view, 3, 6, 18), "説明書        .doc");
    EXPECT_EQ(Fg(view, 3, 6), Rgb(view, screen::kTextColorInc));
    EXPECT_EQ(Text(view, 61, 1, 5), ": LHA");
    EXPECT_EQ(Text(view, 14, 2, 5), ":   4");
    const std::string review = std::string(TANSU_BIN_DIR) + "/../screen-review.png";
    EXPECT_EQ(screen::RunHeadless(doc, screen::HeadlessMode::Screenshot, review), 0);
}

TEST(RealArchive, DragOutOffersExtractedFiles) {
    platform::ScriptedAnswerer answers;
    CTansuDoc doc;
    std::string native;
    if (!OpenFixture(doc, native)) GTEST_SKIP() << "Unlha32.so is not built";
    std::vector<std::string> probe;
    if (!doc.ExtractForDrop(0, probe)) GTEST_SKIP() << "the document has no work folder yet";
    CTansuView view(&doc);
    Open(view);
    QList<QUrl> offered;
    view.m_dragHook = [&](const QList<QUrl> &urls) { offered = urls; };
    // Space also moves the cursor down one, so a single Down between the two lands on entry 2 and
    // leaves entry 1 untagged.
    Key(view, Qt::Key_Space);  // tag entries 0 and 2
    Key(view, Qt::Key_Down);
    Key(view, Qt::Key_Space);
    // Row 5 shows entry 1, as the list starts at row 4. The drag begins on an untagged entry, yet
    // the two tagged ones are expected.
    const QPoint inside(10 * view.CellWidth(), 5 * view.CellHeight() + 2);
    QMouseEvent press(QEvent::MouseButtonPress, inside, view.mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    // Moving inside the window offers nothing: it is no drop target.
    const QPoint near = inside + QPoint(5, 5);
    // A move has no button that caused it; the held left button shows only in the buttons
    // argument.
    QMouseEvent moveIn(QEvent::MouseMove, near, view.mapToGlobal(near), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &moveIn);
    EXPECT_TRUE(offered.isEmpty());
    const QPoint outside = view.window()->frameGeometry().bottomRight() + QPoint(50, 50);
    QMouseEvent moveOut(QEvent::MouseMove, view.mapFromGlobal(outside), outside, Qt::NoButton, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&view, &moveOut);
    ASSERT_EQ(offered.size(), 2);
    std::vector<std::string> contents;
    for (const QUrl &u : offered) {
        ASSERT_TRUE(u.isLocalFile());
        QFile f(u.toLocalFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << u.toLocalFile().toStdString();
        contents.push_back(f.readAll().toStdString());
    }
    // The expected text goes through Sjis because the member holds CP932 bytes. The file is read
    // without text translation, so CR LF stays.
    EXPECT_EQ(contents, (std::vector<std::string>{platform::Sjis("にほんご\r\n"), "doc\r\n"}));
    EXPECT_TRUE(answers.Texts().empty());
}

TEST(RealArchive, FrameShowsAnArchiveOpenedAfterIt) {
    platform::ScriptedAnswerer answers;
    CTansuDoc doc;
    CMainFrame frame(&doc);
    frame.show();
    std::string native;
    if (!OpenFixture(doc, native)) GTEST_SKIP() << "Unlha32.so is not built";
    // The frame was shown while the document was still empty, so queued events must run before the
    // pending paint and the cell checks.
    QApplication::processEvents();
    CTansuView &view = *frame.GetView();
    view.PaintPending();
    EXPECT_EQ(view.ItemCount(), 4);
    EXPECT_EQ(Text(view, 3, 4, 6), "日本語");
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("sjis_names.lzh - Tansu32"));
    // Open does this for the other tests, but the view here belongs to the frame and never goes
    // through it.
    view.StopClock();
}
