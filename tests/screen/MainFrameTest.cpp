// The main window: initial rectangle, add items of drops, menus and accelerators.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

#include "ScreenFixture.h"
#include "app/MainFrame.h"
#include "platform/DosPath.h"
#include "platform/qt/Commands.h"
#include "res/Resources.h"
#include "screen/DragSource.h"
#include "settings/AppSettings.h"

using namespace screen_test;
using platform::qt::CommandRouter;

// Checks the main window from its plain calculations outward. The static rectangle and drop-item
// helpers and the resource tables are called with fixed values, while the other tests build a
// CMainFrame on a document and drive it with Qt events or direct calls to its handlers. Results
// are read back from the view, the menus, callbacks that the tests install, and AppSettings. The
// command router and the settings are reached through static accessors and do not belong to one
// window, so what a test puts there stays until it is taken out. Sizes are read after the event
// queue has run.
TEST(MainFrame, InitialRectangle) {
    // The extra size is added only when no size is stored. The later cases pass 700 x 500 with the
    // same extra and get 700 x 500 back, so a stored size already includes the frame.
    const QSize screen(1920, 1080), extra(20, 40);
    const QSize cells = CMainFrame::ScreenSize(screen::StockScreenFont());
    const QSize cell = platform::Canvas::MeasureCell(screen::StockScreenFont());
    // The client is one pixel wider and two pixels higher than the bare cell grid. The picture
    // tests count on the same two pixels when they work out the client height.
    EXPECT_EQ(cells, QSize(80 * cell.width() + 1, 25 * cell.height() + 2));
    // First start: 80 x 25 cells plus the non-client parts, centred.
    const QRect first = CMainFrame::InitialRect(-1, -1, 0, 0, screen, QPoint(-1, -1), extra);
    EXPECT_EQ(first.size(), cells + extra);
    // Centring uses the outer size. With 8 x 16 cells, for example, the window is 661 x 442 and
    // its corner lands at (629, 319), both halves rounded down.
    EXPECT_EQ(first.topLeft(), QPoint((1920 - first.width()) / 2, (1080 - first.height()) / 2));
    // Stored position beyond the right edge: centred horizontally, y honoured.
    EXPECT_EQ(CMainFrame::InitialRect(2500, 100, 700, 500, screen, QPoint(-1, -1), extra),
              QRect((1920 - 700) / 2, 100, 700, 500));
    // A maximised exit stores a negative position: centred at the stored size.
    EXPECT_EQ(CMainFrame::InitialRect(-4, -4, 700, 500, screen, QPoint(-1, -1), extra),
              QRect((1920 - 700) / 2, (1080 - 500) / 2, 700, 500));
    // The platform's proposal is taken when it lies on the screen.
    EXPECT_EQ(CMainFrame::InitialRect(-4, 30, 700, 500, screen, QPoint(64, 64), extra), QRect(64, 30, 700, 500));
}

TEST(MainFrame, AddItemsFromDroppedPaths) {
    const std::vector<std::string> paths = {"C:\\a\\x.txt", "C:\\A\\y.txt", "C:\\b\\dir", "C:\\b\\z.txt", "w.txt"};
    // Runs parallel to the paths: dirs[i] tells whether paths[i] is a folder. The kind is passed
    // in, so none of these paths has to exist on the disk.
    const std::vector<bool> dirs = {false, false, true, false, false};
    // A quote mark separates the folder from the name, and only the first item of a folder carries
    // the folder. "C:\A\" equals "C:\a\" when case is ignored, so y.txt follows bare; "C:\b\"
    // starts a new group. A dropped folder gets "\*.*" to stand for its contents, and a path
    // without a folder passes unchanged.
    EXPECT_EQ(CMainFrame::MakeAddItems(paths, dirs),
              (std::vector<std::string>{"C:\\a\\\"x.txt", "y.txt", "C:\\b\\\"dir\\*.*", "z.txt", "w.txt"}));
    // Folders that differ only in a double-byte character's second byte ('A' / 'a') are two folders.
    const std::string kanaA = "C:\\\x83\x41\\", kanaOther = "C:\\\x83\x61\\";
    // Folding case byte by byte would take the second bytes 0x41 and 0x61 for the same letter. The
    // second item would then lose its folder and y.txt would be looked for in the first one.
    EXPECT_EQ(CMainFrame::MakeAddItems({kanaA + "x.txt", kanaOther + "y.txt"}, {false, false}),
              (std::vector<std::string>{kanaA + "\"x.txt", kanaOther + "\"y.txt"}));
}

TEST(MainFrame, MenusAcceleratorsAndDrops) {
    CTansuDoc doc;
    FillDoc(doc, Numbered(30));
    CMainFrame frame(&doc);
    CTansuView *view = frame.GetView();
    ASSERT_NE(view, nullptr);
    frame.show();
    frame.resize(800, 600);
    QApplication::processEvents();
    view->OnUpdate(0);
    view->StopClock();

    // The menus are addressed by position below, so a wrong count ends the test before an index
    // can go astray.
    const QList<QAction *> menus = frame.menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    // Menu items follow their commands' enable rules: extract acts on the list; the
    // LZH-only delete needs an LZH archive, which this catalogue without a library is not.
    QAction *extract = nullptr, *remove = nullptr;
    // Items are found by the command number in their data, which keeps the search independent of
    // wording and order. A pointer stays null when its command is missing, and the asserts stop
    // the test before it is used.
    for (QAction *a : menus[1]->menu()->actions()) {
        if (a->data().toUInt() == 32776) extract = a;
        if (a->data().toUInt() == 32779) remove = a;
    }
    ASSERT_NE(extract, nullptr);
    ASSERT_NE(remove, nullptr);
    // The menu is not popped up here, so the enabled states are brought up to date by an explicit
    // call before they are read.
    CommandRouter::Main().UpdateMenu(menus[1]->menu());
    EXPECT_TRUE(extract->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    // The File menu lists the recent files in place of its placeholder.
    QMenu *file = menus[0]->menu();
    // Reads the actions afresh on each call, because filling in the recent files changes the list.
    // Separators become "-" so that positions can be compared as text.
    auto fileTexts = [&] {
        std::vector<std::string> out;
        for (QAction *a : file->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return out;
    };
    // Emitting the signal runs the refill that opening the menu would run, without putting a popup
    // on the screen. No recent names are supplied yet, so the placeholder must remain.
    emit file->aboutToShow();
    EXPECT_EQ(fileTexts()[7], "最新のﾌｧｲﾙ");
    view->m_recentFileNames = [] { return std::vector<std::string>{"C:\\x.lzh", "C:\\y.lzh"}; };
    emit file->aboutToShow();
    const std::vector<std::string> texts = fileTexts();
    // Seven items come before the placeholder. The two names take its single place, which moves
    // the separator to index 9 and leaves one item after it.
    ASSERT_EQ(texts.size(), 11u);
    EXPECT_EQ(texts[7], "&1 C:\\x.lzh");
    EXPECT_EQ(texts[8], "&2 C:\\y.lzh");
    EXPECT_EQ(texts[9], "-");
    // Recent files are numbered upwards from the placeholder's own number, 57616, so the second
    // name carries 57617.
    EXPECT_EQ(file->actions()[8]->data().toUInt(), 57617u);

    // Accelerators become commands before the view sees the key; Shift+2 switches layout.
    std::vector<unsigned> ran;
    // The handler holds a reference to the local list, while the router lives on after this test.
    // It therefore has to be unregistered before the list goes away.
    CommandRouter::Main().Register(32771, [&] { ran.push_back(32771); });
    Key(*view, Qt::Key_V);
    Key(*view, Qt::Key_F6);
    EXPECT_EQ(ran, (std::vector<unsigned>{32771, 32771}));
    CommandRouter::Main().Unregister(32771);
    ASSERT_EQ(view->Columns(), 2);
    // Shift+1 can arrive from Qt as the shifted symbol instead of the digit. "!" with Shift must
    // still select one column, just as the plain digit key with Shift selects two below.
    Key(*view, Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_EQ(view->Columns(), 1);
    Key(*view, Qt::Key_2, Qt::ShiftModifier);
    EXPECT_EQ(view->Columns(), 2);
    Key(*view, Qt::Key_V, Qt::ShiftModifier);  // not an accelerator: nothing happens
    EXPECT_EQ(view->Cursor(), 0);

    // A drop that comes from this window's own drag is refused.
    QMimeData own;
    own.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))});
    screen::MarkDragSource(own, view);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &own, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &drop);
    EXPECT_FALSE(drop.isAccepted());
    // The enter event decides whether the pointer offers a drop at all, so it has to refuse the
    // same marked data as the drop itself.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &own, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

namespace {

// Creates a one-byte file, or a folder, below a "drop" folder in the temporary folder and returns
// its native path. Parent folders are made first because opening a file does not create them. The
// content is no real archive, which is enough here since the open callback is replaced and only
// the name counts.
std::string MakeNative(const QString &relative, bool folder = false) {
    const QString path = QDir::tempPath() + QStringLiteral("/drop/") + relative;
    if (folder) {
        QDir().mkpath(path);
    } else {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    return path.toStdString();
}

}  // namespace

TEST(MainFrame, DroppedFiles) {
    CTansuDoc doc;
    CMainFrame frame(&doc);
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> added;
    bool openSucceeds = true;
    // Takes the place of really opening the archive. The result flag is captured by reference, so
    // the test can make later opens fail by changing it.
    frame.m_openDocument = [&](const std::string &dos) {
        opened.push_back(dos);
        return openSucceeds;
    };
    frame.m_addFiles = [&](const std::vector<std::string> &items) { added.push_back(items); };
    const QString upper = QString::fromStdString(MakeNative(QStringLiteral("UPPER.LZH")));
    const QString other = QString::fromStdString(MakeNative(QStringLiteral("b.zip")));
    const QString text = QString::fromStdString(MakeNative(QStringLiteral("notes.txt")));
    const QString folder = QString::fromStdString(MakeNative(QStringLiteral("sub"), true));
    // The trailing separator is kept, so names can be appended directly to form the expected
    // items. The dereference needs a temporary folder that has a DOS path.
    const std::string dosFolder = *platform::ToDosPath((QDir::tempPath() + QStringLiteral("/drop/")).toStdString());

    frame.OnDropFiles({upper});  // one archive, extension in capitals: opened
    EXPECT_EQ(opened, std::vector<std::string>{dosFolder + "UPPER.LZH"});
    EXPECT_TRUE(added.empty());

    frame.OnDropFiles({upper, other});  // two archives: both added
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], (std::vector<std::string>{dosFolder + "\"UPPER.LZH", "b.zip"}));

    frame.OnDropFiles({folder});  // a folder: its contents
    EXPECT_EQ(added.back(), std::vector<std::string>{dosFolder + "\"sub\\*.*"});

    frame.OnDropFiles({text});  // one file that is no archive
    EXPECT_EQ(added.back(), std::vector<std::string>{dosFolder + "\"notes.txt"});

    openSucceeds = false;  // an archive that cannot be opened is added
    frame.OnDropFiles({upper});
    // Two open attempts in all: the first drop and this failing one. The drops of two archives, of
    // a folder and of a text file went straight to adding.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(added.back(), std::vector<std::string>{dosFolder + "\"UPPER.LZH"});
    EXPECT_EQ(added.size(), 4u);
}

TEST(MainFrame, RestoreWindowSizeFitsTheScreen) {
    CTansuDoc doc;
    CMainFrame frame(&doc);
    frame.show();
    QApplication::processEvents();
    const QSize screen = frame.screen()->availableGeometry().size();
    screen::ScreenOptions big;
    big.customFont = true;
    big.font = screen::StockScreenFont();
    big.font.setPixelSize(64);
    frame.GetView()->ReloadSettings(big, true);
    // The window starts away from the left edge, so a left edge of 0 afterwards proves that it was
    // moved. The 64-pixel font makes 80 columns wider than the test screen, which forces the width
    // down to the available area.
    frame.move(100, 50);
    frame.OnRestoreWindowSize();
    QApplication::processEvents();
    EXPECT_EQ(frame.frameGeometry().left(), 0);
    EXPECT_EQ(frame.frameGeometry().width(), screen.width());
    // The stock font: 80 x 25 cells plus the scroll bar beside and the menu above the view.
    frame.GetView()->ReloadSettings(screen::ScreenOptions(), true);
    frame.OnRestoreWindowSize();
    QApplication::processEvents();
    const QSize cells = CMainFrame::ScreenSize(screen::StockScreenFont());
    // The scroll bar lies inside the view widget and is added to its width. The menu lies outside
    // the view, so the height is that of the cells alone.
    EXPECT_EQ(frame.GetView()->width(), cells.width() + frame.GetView()->VerticalScrollBar()->sizeHint().width());
    EXPECT_EQ(frame.GetView()->height(), cells.height());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Tansu - Tansu32"));
}

TEST(MainFrame, RecordsRestoredSizesOnly) {
    CTansuDoc doc;
    AppSettings &settings = AppSettings::Global();
    CMainFrame frame(&doc);
    frame.show();
    frame.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(settings.Width, 700);
    EXPECT_EQ(settings.Height, 500);
    const int width = settings.Width;
    frame.showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(frame.LastSizeType(), 2);
    // A marker value that no resize here produces: if restoring the window recorded its size, the
    // 1 would be overwritten.
    settings.Width = 1;
    frame.showNormal();  // the size reached by restoring is not recorded
    QApplication::processEvents();
    EXPECT_EQ(settings.Width, 1);
    settings.Width = width;
    settings.m_prePictureRect = Rect{0, 0, 10, 10};  // held by the picture pane: not recorded
    frame.resize(600, 400);
    QApplication::processEvents();
    EXPECT_EQ(settings.Width, width);
    settings.m_prePictureRect.SetEmpty();
    // The size differs from the 600 x 400 just set, because Qt sends no resize event for an
    // unchanged size and nothing could then be recorded.
    frame.resize(610, 410);
    QApplication::processEvents();
    EXPECT_EQ(settings.Width, 610);
}

TEST(MainFrame, AcceleratorTable) {
    constexpr int N = 0, S = Qt::ShiftModifier, C = Qt::ControlModifier;
    struct Row {
        int key, mods, id;
    };
    // An id of 0 means that no accelerator matches. The keypad's Enter is a key of its own in Qt
    // and comes with the keypad modifier, so it has its own row beside Return.
    const Row table[] = {
        {Qt::Key_Return, N, 32772},
        {Qt::Key_Enter, Qt::KeypadModifier, 32772},
        {Qt::Key_Return, C, 32808},
        {Qt::Key_Return, S, 32789},
        {Qt::Key_V, N, 32771},
        {Qt::Key_F6, N, 32771},
        {Qt::Key_U, N, 32776},
        {Qt::Key_F10, N, 32776},
        {Qt::Key_E, N, 32788},
        {Qt::Key_F7, N, 32788},
        {Qt::Key_D, N, 32779},
        {Qt::Key_F8, N, 32779},
        {Qt::Key_N, N, 32780},
        {Qt::Key_F9, N, 32778},
        {Qt::Key_R, N, 32790},
        {Qt::Key_F3, N, 32790},
        {Qt::Key_S, N, 32777},
        {Qt::Key_T, N, 32781},
        {Qt::Key_W, N, 32798},
        {Qt::Key_O, N, 32799},
        {Qt::Key_Q, N, 57665},
        {Qt::Key_F1, N, 57666},
        {Qt::Key_1, S, 32784},
        {Qt::Key_2, S, 32785},
        {Qt::Key_A, C, 32797},
        {Qt::Key_C, C, 57634},
        {Qt::Key_I, C, 32787},
        {Qt::Key_K, C, 32806},
        {Qt::Key_O, C, 57601},
        {Qt::Key_P, C, 32775},
        {Qt::Key_R, C, 32782},
        {Qt::Key_S, C, 57603},
        {Qt::Key_T, C, 32796},
        {Qt::Key_U, C, 32786},
        {Qt::Key_Z, C, 32795},
        {Qt::Key_F4, C, 57600},
        // Only the listed modifiers match.
        {Qt::Key_V, S, 0},
        {Qt::Key_V, C, 0},
        {Qt::Key_Return, S | C, 0},
        {Qt::Key_F4, N, 0},
        {Qt::Key_1, N, 0},
        {Qt::Key_A, N, 0},
        {Qt::Key_F1, S, 0},
        {Qt::Key_Q, C, 0},
    };
    for (const Row &r : table)
        EXPECT_EQ(res::FindAccelerator(r.key, r.mods), r.id) << std::hex << r.key << " " << r.mods;
}

TEST(MainFrame, MenuBarTexts) {
    std::map<int, std::string> texts;
    // Collects texts by command number through all levels. It is a std::function because a lambda
    // cannot name itself to recurse. Popups are entered but their own titles are not stored; a
    // number used twice keeps the text met last.
    std::function<void(const std::vector<res::MenuItem> &)> walk = [&](const std::vector<res::MenuItem> &items) {
        for (const res::MenuItem &m : items) {
            if (m.IsPopup())
                walk(m.children);
            else if (!m.IsSeparator())
                texts[m.id] = m.text;
        }
    };
    walk(res::MainMenu());
    const std::pair<int, const char *> expected[] = {
        {32771, "圧縮ファイルの表示(&V)"},
        {32776, "解凍(&U)..."},
        {32788, "編集(&E)..."},
        {32779, "登録ファイルの削除(&D)..."},
        {32780, "登録ファイル名の変更(&N)..."},
        {32778, "自己解凍書庫の作成(&S)..."},
        {32790, "関連付けファイルの実行(&R)..."},
        {32777, "ファイルのソート(&S)..."},
        {32806, "ファイルの選択(&K)..."},
        {32795, "選択の反転(&Z)"},
        {32796, "タイムスタンプの変更(&I)..."},
        {32797, "ファイル属性の変更(&R)..."},
        {32798, "書庫の並び変え(&W)..."},
        {32775, "一時ファイルの削除(&C)"},
        {57634, "クリップボードへ複写(&C)"},
        {32783, "２列表示(&C)\tShift+2"},
        {32786, "アーカイバーの設定(&U)..."},
        {32787, "動作環境の設定(&S)..."},
        {32805, "フォントの設定(&F)..."},
        {32807, "表示色の設定(&C)..."},
        {32799, "ｳｨﾝﾄﾞｳｻｲｽﾞの復元(&W)\tO"},
        {57601, "開く(&O)...\tCtrl+O"},
        {57600, "閉じる(&C)"},
        {57665, "終了(&X)"},
        {57667, "検索(&S)..."},
        {57664, "ﾊﾞｰｼﾞｮﾝ情報 (&A)..."},
        {57616, "最新のﾌｧｲﾙ"},
    };
    for (const auto &[id, text] : expected) {
        // Presence is asserted first, since indexing the map with a missing number would insert an
        // empty text.
        ASSERT_TRUE(texts.count(id)) << id;
        EXPECT_EQ(texts[id], text) << id;
    }
    // For these commands only their presence in the menu is checked, not their wording.
    for (int id : {57603, 57666, 32781, 32782}) EXPECT_TRUE(texts.count(id)) << id;
}
