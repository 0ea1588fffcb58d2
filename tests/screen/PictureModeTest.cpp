// Picture mode of the main screen on picture members of real LZH archives: placement, window
// fitting and its restore, scrolling, range selection, copying, the open command's hand-off to
// the graphic viewer and the right-button menu; screenshots of every picture kind.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

#include "CommandTestUtil.h"
#include "ScreenFixture.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/MessageBox.h"
#include "platform/qt/Commands.h"
#include "settings/AppSettings.h"
#include "tests/plugins/IFMAG/MagWriter.h"
#include "tests/plugins/IFPI/PiWriter.h"
#include "tests/plugins/IFPIC2/Pic2Writer.h"
#include "tests/plugins/IFXLD4/Xld4Writer.h"
#include "viewer/PicturePane.h"

using namespace screen_test;
namespace fs = std::filesystem;

namespace {

using Colour = std::function<QRgb(int x, int y)>;

// Makes pictures in memory, packs them into a real LZH archive, opens it in the main window and
// drives picture mode with keys, mouse events and commands. Canvas pixels are compared with the
// colour function that drew the picture; this default one changes with each step in x and y, so a
// shifted or flipped display shows up as a wrong colour. Pictures holds the folder, the window and
// the message box answers, and its Open must succeed before View, Pane or Show is used. Where a
// test changes a setting, it does so before the picture is shown.
QRgb Pattern(int x, int y) { return qRgb((x * 7) & 255, (y * 5) & 255, (x + 3 * y) & 255); }

// Appends the low byte first, as bitmap headers need: 0x1234 becomes 34 12. Put32 builds on this
// by sending the low half before the high half.
void Put16(std::string &s, unsigned v) { s += char(v & 255), s += char(v >> 8 & 255); }
void Put32(std::string &s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

// A 24-bit Windows bitmap, bottom row first.
std::string Bmp24(int w, int h, const Colour &colour = Pattern) {
    // Bitmap rows are padded to a multiple of four bytes. A width of 3 gives 9 bytes and a stride
    // of 12; a width of 641 gives 1923 bytes and a stride of 1924.
    const int stride = (w * 3 + 3) / 4 * 4;
    std::string s = "BM";
    // The pixels begin at byte 54, after the 14-byte file header and the 40-byte info header. The
    // file size is that offset plus all padded rows.
    Put32(s, uint32_t(54 + stride * h)), Put32(s, 0), Put32(s, 54);
    Put32(s, 40), Put32(s, uint32_t(w)), Put32(s, uint32_t(h)), Put16(s, 1), Put16(s, 24);
    // Leaves compression, image size, resolution and colour counts at zero. These 24 bytes
    // complete the info header, whose fields above take 16.
    for (int i = 0; i < 6; ++i) Put32(s, 0);
    // A positive height in the header means that the bottom row is stored first, so the rows are
    // written from h - 1 down to 0. Within a pixel the order is blue, green, red.
    for (int y = h - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            const QRgb c = colour(x, y);
            row += char(qBlue(c)), row += char(qGreen(c)), row += char(qRed(c));
        }
        row.resize(std::size_t(stride), '\0');
        s += row;
    }
    return s;
}

// A file that cannot be opened gives an empty string instead of an error. ArgsOf relies on this
// when the viewer was not started.
std::string ReadFile(const std::string &native) {
    std::ifstream in(native, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Dos(const std::string &native) { return platform::ToDosPath(native).value_or(""); }

// A stand-in graphic viewer: writes its arguments, one a line, to its name + ".args".
std::string StandIn(const ArchiveFolder &f) {
    const std::string path = f.Native() + "/viewer.sh";
    // The script writes to a temporary name and then renames it. ArgsOf waits for the final name,
    // so it cannot read a half-written list. The stream is a temporary that closes at the end of
    // this statement, before the script can be run.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << path << ".tmp' && mv '" << path << ".tmp' '"
                        << path << ".args'\n";
    chmod(path.c_str(), 0755);
    // Slot 1 of the tool paths is the one from which picture mode starts its viewer. The path is
    // stored in DOS form like the other paths of the program.
    AppSettings::Global().m_toolPaths[1] = Dos(path);
    return path;
}

// The arguments the stand-in was started with; none when it did not start within waitMs.
std::vector<std::string> ArgsOf(const std::string &standIn, int waitMs = 10000) {
    QElapsedTimer t;
    t.start();
    // Events are processed while waiting, so that work the window has queued can go on. The loop
    // ends as soon as the file appears or the time is up.
    while (!fs::exists(standIn + ".args") && t.elapsed() < waitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<std::string> args;
    std::istringstream in(ReadFile(standIn + ".args"));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    // Removing the list lets the same script be used again: the next call would otherwise return
    // the old arguments at once. Removing a file that is not there does no harm.
    fs::remove(standIn + ".args");
    return args;
}

// Looks the member up without regard to case and then walks the cursor there with arrow keys, as a
// user would. With several equal names the last one is taken. A missing name ends only this
// function, so the caller goes on with the cursor where it was.
void MoveTo(CTansuView &view, const std::string &name) {
    int index = -1;
    for (int i = 0; i < view.GetDocument()->GetCount(); ++i)
        if (platform::EqualNoCase(view.GetDocument()->GetFullName(i), name)) index = i;
    ASSERT_GE(index, 0) << name;
    while (view.Cursor() > index) Press(view, Qt::Key_Up);
    while (view.Cursor() < index) Press(view, Qt::Key_Down);
}

void Mouse(CTansuView &view, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    // The held buttons follow Qt's convention: a release reports its button as the cause but no
    // longer as held, while a move has no causing button and reports the one still held. A drag
    // would not be recognised if moves arrived with nothing held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, p, view.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
}

// The button is released at the last point moved to, or at the start when there are no moves. The
// view is settled afterwards so that callers can read the canvas at once.
void Drag(CTansuView &view, QPoint from, const std::vector<QPoint> &moves) {
    Mouse(view, QEvent::MouseButtonPress, from);
    for (QPoint p : moves) Mouse(view, QEvent::MouseMove, p);
    Mouse(view, QEvent::MouseButtonRelease, moves.empty() ? from : moves.back());
    Settle(view);
}

// An LZH archive of the named files and the main window on it; null when the libraries are
// not built.
struct Pictures {
    ArchiveFolder folder;
    std::unique_ptr<Window> window;
    platform::ScriptedAnswerer boxes;

    // Writes the files, packs them in the given order and opens the window on the result. It
    // returns false both when the libraries are missing and when the document did not open, and
    // the tests skip in either case. The window exists only once the libraries were found.
    bool Open(const std::vector<std::pair<std::string, std::string>> &files) {
        if (!LibrariesBuilt()) return false;
        std::vector<std::string> names;
        for (const auto &[name, bytes] : files) {
            folder.Write(name, bytes);
            names.push_back(name);
        }
        window = std::make_unique<Window>(folder.Build("pictures.lzh", "lzh", names));
        return window->opened;
    }
    CTansuView &View() { return window->View(); }
    const PicturePane &Pane() { return View().Picture(); }
    // Enter on a member.
    void Show(const std::string &name) {
        // Whether a picture really appeared is left to the caller, since some cases expect the
        // member to go to the external viewer instead.
        MoveTo(View(), name);
        Press(View(), Qt::Key_Return);
        Settle(View());
    }
};

// Samples the four corners and the centre, where errors in position and size show first. The
// offset is the scroll position: the display's left edge plus 3 at a scroll of 10 must show
// picture column 13. The mask drops the alpha byte that qRgb sets, because canvas pixels carry
// none.
void ExpectShowsPicture(CTansuView &view, const Colour &colour, QPoint offset = QPoint()) {
    const QRect d = view.Picture().DisplayRect();
    ASSERT_FALSE(d.isEmpty());
    for (QPoint p : {d.topLeft(), d.topRight(), d.bottomLeft(), d.bottomRight(), d.center()})
        EXPECT_EQ(view.GetCanvas().Pixel(p.x(), p.y()),
                  colour(p.x() - d.left() + offset.x(), p.y() - d.top() + offset.y()) & 0xFFFFFF)
            << "at " << p.x() << "," << p.y();
}

}  // namespace

TEST(PictureMode, SmallPictureIsCentredBelowTheCaptionWithoutBars) {
    struct Case {
        int w, h;
    };
    // The sizes cover an ordinary picture, a tiny one with odd sides and padded rows, and one 641
    // wide. That last equals 80 x 8 + 1, the full client width when cells are 8 pixels wide, which
    // must still need no bar.
    for (const Case c : {Case{64, 48}, Case{3, 5}, Case{641, 40}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Pictures p;
        if (!p.Open({{"small.bmp", Bmp24(c.w, c.h)}, {"note.txt", "x"}})) GTEST_SKIP() << "libraries are not built";
        CTansuView &view = p.View();
        const QSize before = p.window->frame->size();
        const QRect client = view.ClientRect();
        p.Show("small.bmp");
        ASSERT_TRUE(view.IsPictureMode());
        const int ch = view.CellHeight();
        // The picture is centred in the area under the caption row. With a 641 x 402 client and
        // 16-pixel rows, a 64 x 48 picture goes to x = 288 and y = 16 + 169 = 185. The limits keep
        // it from starting left of the client or over the caption.
        const QRect expected(std::max(0, (client.width() - c.w) / 2),
                             std::max(ch, ch + (client.height() - c.h - ch) / 2), c.w, c.h);
        EXPECT_EQ(view.Picture().DisplayRect(), expected);
        EXPECT_EQ(view.ClientRect(), client);  // no bar, the window kept its size
        EXPECT_FALSE(view.VerticalScrollBar()->isVisible());
        EXPECT_FALSE(view.HorizontalScrollBar()->isVisible());
        EXPECT_EQ(p.window->frame->size(), before);
        EXPECT_EQ(view.Picture().m_mouseMode, PicturePane::kRangeSelect);
        ExpectShowsPicture(view, Pattern);
        if (expected.left() > 0) {
            // The pixel just left of the picture must still be background. The check needs a
            // margin, so a picture that fills the width is left out.
            EXPECT_EQ(view.GetCanvas().Pixel(expected.left() - 1, expected.top()), Rgb(view, screen::kBackGround));
        }
        EXPECT_EQ(Text(view, 2, 0, 29), platform::Cp932ToUtf8(platform::Sjis(" ﾋﾞｯﾄﾏｯﾌﾟの表示  [small.bmp] ")));
        char size[48];
        std::snprintf(size, sizeof size, " %dx%dx24 [RGB]", c.w, c.h);
        EXPECT_EQ(Text(view, 62, 0, int(std::strlen(size))), size);
        EXPECT_EQ(Fg(view, 2, 0), Rgb(view, screen::kTitleColor));

        Press(view, Qt::Key_Escape);
        EXPECT_FALSE(view.IsPictureMode());
        EXPECT_FALSE(view.Picture().Image().IsLoaded());
        EXPECT_EQ(Text(view, 3, 4, 12), "small   .bmp");
        // An empty rectangle means that no window size is waiting to be restored; here the window
        // was not resized in the first place.
        EXPECT_TRUE(AppSettings::Global().m_prePictureRect.IsEmpty());
    }
}

TEST(PictureMode, AutoResizeGrowsTheWindowToThePictureAndRestoresIt) {
    struct Case {
        int w, h;
        bool hbar, vbar;
    };
    // Wider than the client but within the screen; larger than the screen; taller only.
    for (const Case c : {Case{700, 300, false, false}, Case{2000, 1500, true, true}, Case{300, 900, false, true}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Pictures p;
        if (!p.Open({{"big.bmp", Bmp24(c.w, c.h)}})) GTEST_SKIP() << "libraries are not built";
        CTansuView &view = p.View();
        CMainFrame &frame = *p.window->frame;
        const QSize before = frame.size();
        p.Show("big.bmp");
        ASSERT_TRUE(view.IsPictureMode());
        const QRect avail = frame.screen()->availableGeometry();
        EXPECT_EQ(view.HorizontalScrollBar()->isVisible(), c.hbar);
        EXPECT_EQ(view.VerticalScrollBar()->isVisible(), c.vbar);
        // One bar is enough to make dragging scroll; without bars there is nothing to scroll and
        // dragging selects a range.
        EXPECT_EQ(view.Picture().m_mouseMode, c.hbar || c.vbar ? PicturePane::kScroll : PicturePane::kRangeSelect);
        if (c.hbar) {
            EXPECT_EQ(frame.frameGeometry().right(), avail.right());
            // The range is the hidden part of the picture: its width less the client width that
            // remains beside the bar.
            EXPECT_EQ(view.Picture().RangeX(), c.w - view.ClientRect().width());
        } else {
            EXPECT_GE(view.ClientRect().width(), c.w);
        }
        if (c.vbar) {
            EXPECT_EQ(frame.frameGeometry().bottom(), avail.bottom());
            // The caption covers one row of the client, so the picture has that much less height
            // to show in and the range grows by one cell height.
            EXPECT_EQ(view.Picture().RangeY(), c.h + view.CellHeight() - view.ClientRect().height());
        } else {
            EXPECT_EQ(view.ClientRect().height(), 25 * view.CellHeight() + 2);  // never made smaller
        }
        if (!c.hbar && !c.vbar) {
            // Only the case without bars can match exactly. A picture narrower than the client
            // leaves the width alone, and one larger than the screen is cut off at its edge.
            EXPECT_EQ(view.ClientRect().width(), c.w);  // grown by exactly the difference
        }
        ExpectShowsPicture(view, Pattern);

        Press(view, Qt::Key_Escape);
        Settle(view);
        EXPECT_EQ(frame.size(), before);
        EXPECT_TRUE(AppSettings::Global().m_prePictureRect.IsEmpty());
        EXPECT_FALSE(view.HorizontalScrollBar()->isVisible());
        // A document update leaves picture mode the same way.
        p.Show("big.bmp");
        ASSERT_TRUE(view.IsPictureMode());
        // Leaving through an update has to restore the window as Escape does, otherwise the grown
        // size would stay behind with the list.
        p.window->doc.UpdateAllViews(0);
        Settle(view);
        EXPECT_FALSE(view.IsPictureMode());
        EXPECT_EQ(frame.size(), before);
    }
}

TEST(PictureMode, MaximisedWindowKeepsItsSizeAndShowsBars) {
    Pictures p;
    if (!p.Open({{"big.bmp", Bmp24(2000, 1500)}})) GTEST_SKIP() << "libraries are not built";
    CMainFrame &frame = *p.window->frame;
    frame.showMaximized();
    Settle(p.View());
    // Some platforms ignore the request to maximise, and the checks below would then say nothing.
    if (!frame.isMaximized()) GTEST_SKIP() << "the platform does not maximise";
    const QSize before = frame.size();
    p.Show("big.bmp");
    ASSERT_TRUE(p.View().IsPictureMode());
    EXPECT_EQ(frame.size(), before);
    EXPECT_TRUE(AppSettings::Global().m_prePictureRect.IsEmpty());
    EXPECT_TRUE(p.View().HorizontalScrollBar()->isVisible());
    EXPECT_TRUE(p.View().VerticalScrollBar()->isVisible());
    EXPECT_EQ(p.Pane().m_mouseMode, PicturePane::kScroll);
    Press(p.View(), Qt::Key_Escape);
    // The window was already maximised when the picture opened, so no earlier size was kept and
    // leaving must not touch its state.
    EXPECT_TRUE(frame.isMaximized());
    EXPECT_EQ(frame.size(), before);
    // Maximised while the picture shows: leaving restores the window and its old size.
    frame.showNormal();
    Settle(p.View());
    const QSize normal = frame.size();
    p.Show("big.bmp");
    // Makes sure that the picture really enlarged the window. Without a change here the comparison
    // after leaving would pass even if nothing were restored.
    EXPECT_NE(frame.size(), normal);
    frame.showMaximized();
    Settle(p.View());
    Press(p.View(), Qt::Key_Escape);
    Settle(p.View());
    EXPECT_FALSE(frame.isMaximized());
    EXPECT_EQ(frame.size(), normal);
}

TEST(PictureMode, KeysScrollByATenthAndAFifthOfTheRangeAtLeastOnePixel) {
    struct Case {
        int range;
        std::vector<std::pair<int, int>> keysAndY;
    };
    // The keys are pressed one after another, so each position builds on the one before. For a
    // range of 7 a tenth is 0 and is raised to 1, and a fifth is 1, so all steps are one pixel.
    // For 100 the steps are 10 and 20, and Page Down from 90 stops at 100 instead of 110.
    const Case cases[] = {
        {7,
         {{Qt::Key_Down, 1},
          {Qt::Key_PageDown, 2},
          {Qt::Key_Down, 3},
          {Qt::Key_Up, 2},
          {Qt::Key_PageUp, 1},
          {Qt::Key_PageUp, 0},
          {Qt::Key_Up, 0}}},
        {100,
         {{Qt::Key_Down, 10},
          {Qt::Key_PageDown, 30},
          {Qt::Key_PageDown, 50},
          {Qt::Key_PageDown, 70},
          {Qt::Key_PageDown, 90},
          {Qt::Key_PageDown, 100},
          {Qt::Key_Down, 100},
          {Qt::Key_Up, 90}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("range " + std::to_string(c.range));
        Pictures p;
        // With automatic resizing the window would grow around the picture and use up the range
        // that the case asks for.
        AppSettings::Global().AutoResize = 0;
        // The client height is known before the picture is made: 25 rows and 2 pixels.
        const int cellH = platform::Canvas::MeasureCell(screen::StockScreenFont()).height();
        // Visible height plus the wanted range. With 16-pixel rows the client is 402 high and
        // shows 386 lines below the caption, so a range of 7 needs a picture of 393 lines.
        const int h = 25 * cellH + 2 - cellH + c.range;
        if (!p.Open({{"tall.bmp", Bmp24(64, h)}})) GTEST_SKIP() << "libraries are not built";
        CTansuView &view = p.View();
        p.Show("tall.bmp");
        ASSERT_TRUE(view.IsPictureMode());
        ASSERT_EQ(view.Picture().RangeY(), c.range);
        EXPECT_EQ(view.Picture().RangeX(), 0);
        EXPECT_EQ(view.Picture().m_mouseMode, PicturePane::kScroll);
        // The pane's offset, the bar's value and the pixels on the canvas are kept in step;
        // checking all three after each key shows which one falls behind.
        for (const auto &[key, y] : c.keysAndY) {
            Press(view, key);
            EXPECT_EQ(view.Picture().ScrollY(), y) << "key " << key;
            EXPECT_EQ(view.VerticalScrollBar()->value(), y);
            ExpectShowsPicture(view, Pattern, QPoint(0, y));
        }
        Press(view, Qt::Key_Right);  // no horizontal range: nothing moves
        EXPECT_EQ(view.Picture().ScrollX(), 0);
        // The bar's line steps act as the keys; a thumb drag takes effect when it ends.
        const int y = view.Picture().ScrollY();
        view.VerticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        // The sequences end at 0 and at 90. One line up therefore stays at 0 for the small range
        // and goes to 80 for the large one.
        EXPECT_EQ(view.Picture().ScrollY(), std::max(0, y - std::max(1, c.range / 10)));
        const int before = view.Picture().ScrollY();
        // Holding the slider down and moving it imitates a thumb drag. The position changes while
        // the value, and with it the picture, waits for the release.
        view.VerticalScrollBar()->setSliderDown(true);
        view.VerticalScrollBar()->setSliderPosition(c.range / 2);
        EXPECT_EQ(view.Picture().ScrollY(), before);  // only the thumb moves while it is dragged
        view.VerticalScrollBar()->setSliderDown(false);
        Settle(view);
        EXPECT_EQ(view.Picture().ScrollY(), c.range / 2);
        ExpectShowsPicture(view, Pattern, QPoint(0, c.range / 2));
    }
}

TEST(PictureMode, DraggingScrollsTheWideAndTallPictureWithinItsRange) {
    Pictures p;
    AppSettings::Global().AutoResize = 0;
    if (!p.Open({{"wide.bmp", Bmp24(900, 700)}})) GTEST_SKIP() << "libraries are not built";
    CTansuView &view = p.View();
    p.Show("wide.bmp");
    ASSERT_EQ(view.Picture().m_mouseMode, PicturePane::kScroll);
    const int rx = view.Picture().RangeX(), ry = view.Picture().RangeY();
    // The first move of the drag adds 20 and 15 to the offsets; the range must be large enough for
    // them to count.
    ASSERT_GT(rx, 30);
    ASSERT_GT(ry, 30);
    Press(view, Qt::Key_Right);
    EXPECT_EQ(view.Picture().ScrollX(), std::max(1, rx / 10));
    // Dragging left and up moves the picture with the pointer; past the start the offset stops
    // at 0 and turning back acts at once.
    const QPoint start = view.Picture().DisplayRect().center();
    // Each move acts relative to the previous pointer position. Vertically the offset goes from 0
    // to 15, would fall to -300 and stops at 0, then the last move back by 10 gives 10. Measured
    // from the press point instead, the offset would still be held at 0.
    Drag(view, start, {start + QPoint(-20, -15), start + QPoint(200, 300), start + QPoint(190, 290)});
    EXPECT_EQ(view.Picture().ScrollX(), 10);
    EXPECT_EQ(view.Picture().ScrollY(), 10);
    EXPECT_EQ(view.HorizontalScrollBar()->value(), 10);
    ExpectShowsPicture(view, Pattern, QPoint(10, 10));
}

TEST(PictureMode, SelectionStopsAtTheLastPointInsideAndIsCopiedPart) {
    Pictures p;
    AppSettings::Global().AutoResize = 0;
    if (!p.Open({{"sel.bmp", Bmp24(120, 90)}})) GTEST_SKIP() << "libraries are not built";
    CTansuView &view = p.View();
    p.Show("sel.bmp");
    ASSERT_EQ(view.Picture().m_mouseMode, PicturePane::kRangeSelect);
    const QRect d = view.Picture().DisplayRect();
    const QPoint anchor = d.topLeft() + QPoint(50, 40);
    // Beyond the display rectangle nothing changes; a point inside again counts.
    Drag(view, anchor, {anchor + QPoint(30, 20), d.bottomRight() + QPoint(40, 40)});
    // The point under the pointer is not part of the selection: dragging by 30 and 20 selects 30 x
    // 20 pixels. QRect built from two points includes both, hence 29 and 19. The second move lies
    // outside the picture and changes nothing.
    EXPECT_EQ(view.Picture().SelectionRect(), QRect(anchor, anchor + QPoint(29, 19)));
    Drag(view, anchor, {anchor + QPoint(-20, 10), QPoint(d.left() - 5, d.top() + 2), anchor + QPoint(-40, -30)});
    // Dragging up and left swaps the corners, and now the anchor is the excluded end. The result
    // is 40 x 30 pixels, and it replaces the selection of the drag before.
    const QRect sel(anchor + QPoint(-40, -30), anchor + QPoint(-1, -1));
    EXPECT_EQ(view.Picture().SelectionRect(), sel);
    // The frame is inverted, and stays so through a repaint.
    const QRgb corner = Pattern(sel.left() - d.left(), sel.top() - d.top());
    const platform::Canvas &c = view.GetCanvas();
    EXPECT_EQ(c.Pixel(sel.left(), sel.top()), (corner ^ 0xFFFFFF) & 0xFFFFFF);
    // Inverting twice gives the original colour back. The repaint therefore has to leave the frame
    // inverted exactly once over the freshly drawn picture, or it would vanish here.
    view.InvalidateRect();
    view.PaintPending();
    EXPECT_EQ(c.Pixel(sel.left(), sel.top()), (corner ^ 0xFFFFFF) & 0xFFFFFF);
    // One pixel above the frame the picture must be untouched, which shows that the frame lies on
    // the selection's own edge and not around it.
    EXPECT_EQ(c.Pixel(sel.left() + 1, sel.top() - 1),
              Pattern(sel.left() + 1 - d.left(), sel.top() - 1 - d.top()) & 0xFFFFFF);

    // Copy takes the part under the selection and removes the rectangle.
    Press(view, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), sel.size());
    for (QPoint q : {QPoint(0, 0), QPoint(sel.width() - 1, sel.height() - 1), QPoint(7, 3)})
        EXPECT_EQ(copied.pixel(q) & 0xFFFFFF,
                  Pattern(sel.left() - d.left() + q.x(), sel.top() - d.top() + q.y()) & 0xFFFFFF);
    EXPECT_TRUE(view.Picture().SelectionRect().isEmpty());
    // Nothing inverted is left: the display shows the picture as it is.
    for (int y = sel.top(); y <= sel.bottom(); ++y)
        for (int x = sel.left(); x <= sel.right(); ++x)
            ASSERT_EQ(c.Pixel(x, y), Pattern(x - d.left(), y - d.top()) & 0xFFFFFF) << x << "," << y;

    // With nothing selected the whole picture is copied.
    QGuiApplication::clipboard()->clear();
    Press(view, Qt::Key_C, Qt::ControlModifier);
    // The clipboard was emptied before this copy, so the earlier part cannot be mistaken for a new
    // result.
    const QImage whole = QGuiApplication::clipboard()->image();
    ASSERT_EQ(whole.size(), QSize(120, 90));
    for (QPoint q : {QPoint(0, 0), QPoint(119, 89), QPoint(60, 1)})
        EXPECT_EQ(whole.pixel(q) & 0xFFFFFF, Pattern(q.x(), q.y()) & 0xFFFFFF);
    EXPECT_TRUE(p.boxes.Texts().empty());
}

TEST(PictureMode, CopyOfAScrolledSelectionStartsAtTheOffset) {
    Pictures p;
    AppSettings::Global().AutoResize = 0;
    if (!p.Open({{"big.bmp", Bmp24(800, 600)}})) GTEST_SKIP() << "libraries are not built";
    CTansuView &view = p.View();
    p.Show("big.bmp");
    Press(view, Qt::Key_Down);
    Press(view, Qt::Key_Right);
    const QPoint offset(view.Picture().ScrollX(), view.Picture().ScrollY());
    // With an offset of zero a copy that forgets the scroll position would pass unnoticed.
    ASSERT_GT(offset.x(), 0);
    ASSERT_GT(offset.y(), 0);
    // Switches the mouse to range selection. A picture with bars starts in scroll mode, where the
    // drag below would move the picture instead.
    platform::qt::CommandRouter::Main().Execute(32773);
    const QRect d = view.Picture().DisplayRect();
    Drag(view, d.topLeft() + QPoint(5, 6), {d.topLeft() + QPoint(25, 36)});
    Press(view, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    // The drag runs from (5, 6) to (25, 36) with the end point left out, which gives 20 x 30.
    ASSERT_EQ(copied.size(), QSize(20, 30));
    EXPECT_EQ(copied.pixel(0, 0) & 0xFFFFFF, Pattern(offset.x() + 5, offset.y() + 6) & 0xFFFFFF);
    // The last copied pixel is 19 right and 29 down from the first, so it comes from offset + 24
    // and offset + 35 in the picture.
    EXPECT_EQ(copied.pixel(19, 29) & 0xFFFFFF, Pattern(offset.x() + 24, offset.y() + 35) & 0xFFFFFF);
}

TEST(PictureMode, EnterLeavesAndStartsTheGraphicViewerUnlessActEditKey) {
    for (int actEditKey : {0, 1}) {
        SCOPED_TRACE("ActEditKey " + std::to_string(actEditKey));
        Pictures p;
        AppSettings::Global().ActEditKey = actEditKey;
        const std::string bmp = Bmp24(40, 30);
        if (!p.Open({{"pic.bmp", bmp}})) GTEST_SKIP() << "libraries are not built";
        const std::string viewer = StandIn(p.folder);
        CTansuView &view = p.View();
        p.Show("pic.bmp");
        ASSERT_TRUE(view.IsPictureMode());
        Press(view, Qt::Key_Return);
        EXPECT_FALSE(view.IsPictureMode());
        // That a viewer does not start can only be shown by waiting, so this case gets a short
        // limit. The long one is a ceiling that ends as soon as the script has run.
        const std::vector<std::string> args = ArgsOf(viewer, actEditKey ? 500 : 10000);
        if (actEditKey) {
            EXPECT_TRUE(args.empty());
        } else {
            ASSERT_EQ(args.size(), 1u);
            // The argument is the native path of an extracted copy. Comparing its bytes shows that
            // the viewer gets the unchanged member and not the decoded picture.
            EXPECT_EQ(ReadFile(args[0]), bmp);
        }
        // Shift+Enter in picture mode always leaves and starts the viewer.
        p.Show("pic.bmp");
        ASSERT_TRUE(view.IsPictureMode());
        Press(view, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_FALSE(view.IsPictureMode());
        const std::vector<std::string> shifted = ArgsOf(viewer);
        ASSERT_EQ(shifted.size(), 1u);
        EXPECT_EQ(ReadFile(shifted[0]), bmp);
    }
}

TEST(PictureMode, TrueColourOnA256ColourScreenFollowsDecreaseColor) {
    // A JPEG member goes through its plug-in (made by ImageMagick when it is installed).
    ArchiveFolder made;
    made.Write("true.bmp", Bmp24(40, 30));
    // A failed conversion only drops the JPEG cases; the bitmap cases still run.
    const bool haveJpeg = Shell("cd '" + made.Source() + "' && convert true.bmp -quality 95 true.jpg");
    struct Case {
        const char *member;
        int decrease;
        bool shown;
        const char *caption;
    };
    // With the value 3 the picture is not decoded and goes to the external viewer; with 0, 1 and 2
    // it is reduced to the screen's colours and shown. The caption is used only for the shown
    // cases.
    const Case cases[] = {{"true.bmp", 3, false, ""},
                          {"true.bmp", 2, true, " 40x30x24 [RGB]"},
                          {"true.bmp", 0, true, " 40x30x24 [RGB]"},
                          {"true.jpg", 3, false, ""},
                          {"true.jpg", 1, true, " 40x30x24 [JPEG]"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " DecreaseColor " + std::to_string(c.decrease));
        // Pointer arithmetic on the name: it starts three characters before the end and so takes
        // the extension.
        const std::string ext = c.member + std::strlen(c.member) - 3;
        if (ext == "jpg" && !haveJpeg) continue;
        Pictures p;
        AppSettings &s = AppSettings::Global();
        // Makes the program treat the screen as a 256-colour one, whatever the real display
        // offers.
        s.ScreenBits = 8;
        s.DecreaseColor = c.decrease;
        const std::string bytes = ReadFile(made.Source() + "/" + c.member);
        if (!p.Open({{c.member, bytes}})) GTEST_SKIP() << "libraries are not built";
        const std::string viewer = StandIn(p.folder);
        CTansuView &view = p.View();
        p.Show(c.member);
        EXPECT_EQ(view.IsPictureMode(), c.shown);
        if (c.shown) {
            EXPECT_EQ(Text(view, 62, 0, int(std::strlen(c.caption))), c.caption);  // reduced, reported as 24 bits
            EXPECT_TRUE(view.Picture().Image().IsFromTrueColour());
            // The copy is the screen's 8-bit picture with its palette.
            Press(view, Qt::Key_C, Qt::ControlModifier);
            const QImage copied = QGuiApplication::clipboard()->image();
            ASSERT_EQ(copied.size(), QSize(40, 30));
            const QRect d = view.Picture().DisplayRect();
            // Reduction changes the colours, so the copy is compared with what the canvas shows
            // and not with the pattern that drew the picture.
            EXPECT_EQ(copied.pixel(7, 9) & 0xFFFFFF, view.GetCanvas().Pixel(d.left() + 7, d.top() + 9));
        } else {
            // Not decoded: the graphic viewer gets the member's file.
            const std::vector<std::string> args = ArgsOf(viewer);
            ASSERT_EQ(args.size(), 1u);
            EXPECT_EQ(ReadFile(args[0]), bytes);
        }
    }
}

TEST(PictureMode, RightButtonMenuAndMouseModeCommands) {
    for (int actEditKey : {1, 0}) {
        Pictures p;
        AppSettings::Global().ActEditKey = actEditKey;
        AppSettings::Global().AutoResize = 0;
        if (!p.Open({{"menu.bmp", Bmp24(900, 100)}})) GTEST_SKIP() << "libraries are not built";
        CTansuView &view = p.View();
        p.Show("menu.bmp");
        std::vector<std::string> items;
        // Turns the menu into plain strings, with marks for disabled and checked entries, so that
        // it can be compared as a whole. The list is cleared on each call because the menu is
        // opened twice.
        view.m_menuHook = [&](QMenu *menu) {
            items.clear();
            for (QAction *a : menu->actions()) {
                if (a->isSeparator()) {
                    items.push_back("-");
                    continue;
                }
                std::string item = a->text().toStdString();
                if (!a->isEnabled()) item += " (off)";
                if (a->isChecked()) item += " (on)";
                items.push_back(item);
            }
        };
        Mouse(view, QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton);
        std::vector<std::string> expected = {"クリップボードへ複写", "-", "範囲指定",
                                             "スクロール (on)",      "-", "外部ツールを起動"};
        // With this setting Enter alone does not start the viewer, and the menu gains an entry for
        // leaving, with its separator, at the front.
        if (actEditKey) expected.insert(expected.begin(), {"画像表示の終了", "-"});
        EXPECT_EQ(items, expected);
        // Range selection, then the application key opens the menu at the corner.
        platform::qt::CommandRouter::Main().Execute(32773);
        EXPECT_EQ(view.Picture().m_mouseMode, PicturePane::kRangeSelect);
        Press(view, Qt::Key_Menu);
        // The two entries in front shift the rest by two, so the mouse mode items are at 4 and 5
        // instead of 2 and 3. The check mark must move from one to the other.
        expected[actEditKey ? 4 : 2] = "範囲指定 (on)";
        expected[actEditKey ? 5 : 3] = "スクロール";
        EXPECT_EQ(items, expected);
        Press(view, Qt::Key_Escape);
        EXPECT_FALSE(view.IsPictureMode());
    }
}

namespace {

// Sixteen colours and a picture of circles and bands in them; a 200-line picture stores the
// circles half as high, so that they come out round on the screen.
std::vector<std::array<uint8_t, 3>> Palette16() {
    std::vector<std::array<uint8_t, 3>> out;
    // The three low bits of the index switch red, green and blue to a strong level, and the other
    // channels rise slowly with the index, so all colours differ. Index 5, for example, is (255,
    // 40, 255).
    for (int i = 0; i < 16; ++i)
        out.push_back(
            {uint8_t(i & 1 ? 255 : i * 12), uint8_t(i & 2 ? 220 : i * 8), uint8_t(i & 4 ? 255 : 60 + i * 10)});
    return out;
}

uint8_t Circles(int x, int y, int w, int h, int yScale) {
    // Distances are measured in screen lines: with a scale of 2 a stored line counts double, which
    // keeps the rings round once the picture is shown at twice its height.
    const double dx = x - w / 2.0, dy = (y - h / 2.0) * yScale;
    const int ring = int(std::sqrt(dx * dx + dy * dy) / 12);
    // The top 16 screen lines hold colour bands 20 pixels wide, so x = 45 gives colour 2. Below
    // them, each ring is 12 pixels wide and the colours repeat after 16 rings.
    return uint8_t(y * yScale < 16 ? (x / 20) % 16 : ring % 16);
}

QRgb PaletteColour(uint8_t index) {
    // The index is not checked against the palette, so it has to be below 16; Circles returns
    // nothing larger.
    const auto c = Palette16()[index];
    return qRgb(c[0], c[1], c[2]);
}

}  // namespace

TEST(PictureMode, MagOf200LinesIsShownTwiceAsHigh) {
    MagPicture mag;
    mag.width = 160;
    mag.height = 50;
    mag.lines200 = true;
    mag.palette = Palette16();
    // Pixels are stored row by row from the top. The check at the end depends on this order when
    // it looks up y / 2 * width + x.
    for (int y = 0; y < mag.height; ++y)
        for (int x = 0; x < mag.width; ++x) mag.pixels.push_back(Circles(x, y, mag.width, mag.height, 2));
    const std::vector<uint8_t> bytes = WriteMag(mag);
    Pictures p;
    AppSettings::Global().AutoResize = 0;
    if (!p.Open({{"lines.mag", std::string(bytes.begin(), bytes.end())}})) GTEST_SKIP() << "libraries are not built";
    CTansuView &view = p.View();
    p.Show("lines.mag");
    ASSERT_TRUE(view.IsPictureMode()) << (p.boxes.Texts().empty() ? "" : p.boxes.Texts()[0]);
    // 50 stored lines become 100 on the screen, and the caption below reports that displayed
    // height along with 4 bits for the 16 colours.
    EXPECT_EQ(view.Picture().DisplayRect().size(), QSize(160, 100));
    EXPECT_EQ(Text(view, 62, 0, 16), " 160x100x4 [MAG]");
    // Each stored line shows on two screen lines.
    ExpectShowsPicture(view,
                       [&](int x, int y) { return PaletteColour(mag.pixels[std::size_t(y / 2 * mag.width + x)]); });
}

TEST(PictureMode, Screenshots) {
    // Every kind of picture member, at true colour and on the emulated 256-colour screen.
    if (!Shell("command -v convert >/dev/null")) GTEST_SKIP() << "ImageMagick is not installed";
    ArchiveFolder source;
    // A smooth gradient with far more than 256 colours, so the reduction to the small palette has
    // something to do.
    const std::string bmp = Bmp24(320, 240, [](int x, int y) {
        const double dx = x - 160, dy = y - 120;
        const double r = std::sqrt(dx * dx + dy * dy);
        return qRgb(std::clamp(int(255 - r), 0, 255), (x * 255) / 320, (y * 255) / 240);
    });
    source.Write("grad.bmp", bmp);
    const std::string folder = source.Source();
    // The exclamation mark makes the converter ignore the proportions: 320 x 240 would otherwise
    // become 32 x 24 and not a square icon.
    ASSERT_TRUE(Shell("cd '" + folder +
                      "' && convert grad.bmp photo.gif && convert grad.bmp -quality 85 photo.jpg &&"
                      " convert grad.bmp -resize 32x32! icon.ico"));
    MagPicture mag;
    mag.width = 320;
    mag.height = 100;
    mag.lines200 = true;
    mag.palette = Palette16();
    for (int y = 0; y < mag.height; ++y)
        for (int x = 0; x < mag.width; ++x) mag.pixels.push_back(Circles(x, y, mag.width, mag.height, 2));
    PiPicture pi;
    pi.width = 320;
    pi.height = 200;
    pi.bits = 4;
    pi.palette = Palette16();
    for (int y = 0; y < pi.height; ++y)
        for (int x = 0; x < pi.width; ++x) pi.pixels.push_back(Circles(x, y, pi.width, pi.height, 1));
    Pic2Picture pic2;
    pic2.depth = 24;
    pic2.width = 320;
    pic2.height = 200;
    pic2.title = platform::Sjis("同心円");
    // The whole picture is stored as one block of its full size. Its pixels are packed with red in
    // the high byte, then green, then blue.
    Pic2Block block;
    block.width = pic2.width;
    block.height = pic2.height;
    for (int y = 0; y < block.height; ++y)
        for (int x = 0; x < block.width; ++x) {
            const auto c = Palette16()[Circles(x, y, block.width, block.height, 1)];
            block.pixels.push_back(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
        }
    pic2.blocks.push_back(block);
    Xld4Picture q4;
    for (int y = 0; y < kXld4Height; ++y)
        for (int x = 0; x < kXld4Width; ++x) q4.pixels.push_back(Circles(x, y, kXld4Width, kXld4Height, 1));
    for (int i = 0; i < 16; ++i) {
        const auto c = Palette16()[i];
        // This format takes four bits for each channel, so the upper half of each byte is kept:
        // 255 becomes 15 and 220 becomes 13.
        q4.levels[i] = {uint8_t(c[0] >> 4), uint8_t(c[1] >> 4), uint8_t(c[2] >> 4)};
    }
    const std::vector<uint8_t> magBytes = WriteMag(mag), piBytes = WritePi(pi), pic2Bytes = WritePic2(pic2),
                               q4Bytes = WriteXld4(q4);
    // An empty result means that the writer could not encode the picture; stopping here keeps an
    // empty member out of the archive.
    ASSERT_FALSE(q4Bytes.empty());

    const std::string out = std::string(TANSU_BIN_DIR) + "/../picture-screens";
    fs::create_directories(out);
    for (int bits : {0, 8}) {
        for (const char *name : {"grad.bmp", "photo.gif", "photo.jpg", "circles.mag", "circles.pi", "circles.p2",
                                 "circles.q4", "icon.ico"}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(bits));
            Pictures p;
            AppSettings::Global().ScreenBits = bits;
            // Allows reduced display on the 256-colour screen, so that the true-colour kinds are
            // shown there and not handed to the external viewer.
            AppSettings::Global().DecreaseColor = 2;
            if (!p.Open({{"grad.bmp", bmp},
                         {"photo.gif", ReadFile(folder + "/photo.gif")},
                         {"photo.jpg", ReadFile(folder + "/photo.jpg")},
                         {"circles.mag", std::string(magBytes.begin(), magBytes.end())},
                         {"circles.pi", std::string(piBytes.begin(), piBytes.end())},
                         {"circles.p2", std::string(pic2Bytes.begin(), pic2Bytes.end())},
                         {"circles.q4", std::string(q4Bytes.begin(), q4Bytes.end())},
                         {"icon.ico", ReadFile(folder + "/icon.ico")}}))
                GTEST_SKIP() << "libraries are not built";
            CTansuView &view = p.View();
            p.Show(name);
            ASSERT_TRUE(view.IsPictureMode()) << (p.boxes.Texts().empty() ? "" : p.boxes.Texts()[0]);
            // The window's clock is stopped, so it is drawn once by hand to appear in the saved
            // image.
            view.DrawClock();
            if (std::string(name) == "icon.ico") {
                // Icons: their own caption, and nothing to copy.
                EXPECT_EQ(Text(view, 2, 0, 28), platform::Cp932ToUtf8(platform::Sjis(" アイコンの表示  [icon.ico] ")));
                // The copy command is switched off while an icon is shown, unlike for the other
                // kinds, where it puts the picture on the clipboard.
                EXPECT_FALSE(platform::qt::CommandRouter::Main().IsEnabled(57634));
            }
            std::string file = name;
            // The extension stays in the file name, giving "circles-mag" and "circles-pi". Members
            // that share a base name would otherwise overwrite each other's images.
            file[file.find('.')] = '-';
            const QString png = QString::fromStdString(out + "/" + file + (bits ? "-256.png" : ".png"));
            EXPECT_TRUE(view.GetCanvas().Image().save(png));
            if (bits == 0 && file == "grad-bmp") {
                // A range selection with its size text.
                const QRect d = view.Picture().DisplayRect();
                // No command is needed to select here: a picture of 320 x 240 fits without bars,
                // so the mouse starts in range selection.
                Drag(view, d.topLeft() + QPoint(40, 30), {d.topLeft() + QPoint(200, 150)});
                EXPECT_TRUE(view.GetCanvas().Image().save(QString::fromStdString(out + "/grad-bmp-selection.png")));
            }
        }
    }
}
