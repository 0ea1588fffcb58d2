/*
 * Sets up the viewer window, loads its bytes, lays out the cell grid, indexes the display lines
 * and connects menus to commands. Open shows the window first, since frame and cell sizes decide
 * its placement, then takes the caller's block or reads the file, and last runs BuildLineIndex.
 * Indexing processes events so that the window stays usable, which means handlers can run in the
 * middle of it. While m_opening or m_indexing is set, Close therefore only raises m_bStop; during
 * opening, Open itself then tears the window down. m_closing keeps the teardown from running
 * twice.
 */
#include "viewer/OutView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "res/Resources.h"
#include "settings/AppSettings.h"
#include "viewer/ViewerSurface.h"

namespace {

constexpr int kClockPeriodMs = 1000;
constexpr int kIndexProgressStep = 40;
constexpr int kIndexPumpMs = 15;
const char kMessageCaption[] = "Yomiteメッセージ";

QString Q(const char *utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// ---------------------------------------------------------------- opening and closing

COutView::COutView(const std::string &path, ViewerNotifyProc notify)
    : QMainWindow(nullptr), m_path(path), m_notify(std::move(notify)) {
    // Close posts the deletion itself, after it has released the data and told the main screen.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString::fromStdString(platform::Cp932ToUtf8(viewer_texts::Caption(path))));
    if (qApp) setWindowIcon(qApp->windowIcon());
    m_options = ViewerOptionsFromSettings();
    // Keeps the tab width at 1 or more whatever the settings hold: a stored 0 becomes 1.
    m_tabWidth = std::clamp(m_options.tabColumn, 1, textlines::kMaxTabWidth);
    m_bUnderline = m_options.underLine;
    m_title = viewer_texts::Title(m_options.language, viewer_texts::FileName(path));
    m_canvas.SetFont(m_options.font);
    m_cellWidth = m_canvas.CellWidth();
    m_cellHeight = m_canvas.CellHeight();

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_surface = new ViewerSurface(this, central);
    m_vbar = new QScrollBar(Qt::Vertical, central);
    // The bar must not take the keyboard focus away from the text.
    m_vbar->setFocusPolicy(Qt::NoFocus);
    m_vbar->setEnabled(false);
    layout->addWidget(m_surface, 1);
    layout->addWidget(m_vbar);
    setCentralWidget(central);
    connect(m_vbar, &QAbstractSlider::actionTriggered, this, &COutView::OnVScroll);
    connect(m_vbar, &QAbstractSlider::sliderMoved, this, &COutView::OnThumbTrack);
    // The underline is switched off while the thumb is held; its flag is saved here and put back
    // on release.
    connect(m_vbar, &QAbstractSlider::sliderPressed, this, [this] {
        m_thumbDrag = true;
        m_underlineBeforeDrag = m_bUnderline;
        DrawUnderline(false);
        m_bUnderline = false;
    });
    connect(m_vbar, &QAbstractSlider::sliderReleased, this, [this] {
        m_thumbDrag = false;
        m_bUnderline = m_underlineBeforeDrag;
        DrawUnderline(true);
    });

    m_dragTimer = new QTimer(this);
    m_dragTimer->setInterval(30);
    connect(m_dragTimer, &QTimer::timeout, this, &COutView::DragStep);
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setInterval(15);
    connect(m_scrollTimer, &QTimer::timeout, this, &COutView::ContinuousStep);

    RegisterCommands();
    BuildMenu();
}

COutView *COutView::Open(QWidget *parent, const std::string &path, MemoryBlock data, uint32_t size,
                         ViewerNotifyProc notify) {
    auto *v = new COutView(path, std::move(notify));
    v->m_mainWindow = parent;
    // Close requests while the window is being set up only stop it.
    v->m_opening = true;
    Rect saved;
    std::string prefix;
    AppSettings::Global().GetYomiteGeometry(saved, prefix);
    v->show();
    // The saved rectangle is the outer one; sizes are snapped to whole cells of text.
    const QRect outer = v->FrameRect(QRect(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top));
    // move takes the corner of the outer frame but resize takes the inner size, so the frame is
    // subtracted.
    v->move(outer.topLeft());
    v->resize(outer.size() - v->FrameExtra());
    // Lets the move and resize take effect before the surface is measured. A close request
    // arriving here only sets m_bStop, which is checked after loading.
    QCoreApplication::processEvents();
    if (v->layout()) v->layout()->activate();
    // The cell size is measured again now that the window is shown. The canvas, the return mark
    // and the geometry depend on it and have to follow in this order.
    v->m_canvas.SetFont(v->m_options.font);
    v->m_cellWidth = v->m_canvas.CellWidth();
    v->m_cellHeight = v->m_canvas.CellHeight();
    v->m_surface->ResizeCanvas();
    v->MakeCrMark();
    v->CalcGeometry();

    bool loaded = false;
    if (data) {
        v->m_data = std::move(data);
        v->m_size = size;
        // Display lines and rows are counted in ints: every line holds at least one byte.
        loaded = size > 0 && size <= 0x7FFFFFFEu;
    } else {
        loaded = v->LoadFile();
    }
    if (!loaded || v->m_bStop) {
        // Makes the destructor skip its notification, because the caller was never told that a
        // window opened.
        v->m_closing = true;
        v->m_notify = {};
        delete v;
        return nullptr;
    }
    // From here on RecordRect stores moves and resizes; those made during setup were ignored.
    v->m_opened = true;
    // Sent before indexing, so the receiver knows the window while events are processed. If
    // indexing is stopped, Close follows with the null notification.
    if (v->m_notify) v->m_notify(v, 0);
    v->m_clockTimer = v->startTimer(kClockPeriodMs);
    const bool indexed = v->BuildLineIndex();
    // Has to be cleared before the Close below, which would otherwise return early and leave the
    // window alive.
    v->m_opening = false;
    if (!indexed) {
        v->m_bStop = true;
        v->Close();
        return nullptr;
    }
    return v;
}

bool COutView::LoadFile() {
    // Cleared so that a failed open which sets no error reads as 0 and is reported as a missing
    // file.
    errno = 0;
    platform::UniqueFile file(platform::OpenFile(m_path, "rb"));
    if (!file) {
        const int error = errno;
        const std::string caption = platform::Sjis(kMessageCaption);
        // Access errors and missing files get their own message; other errors return false without
        // one.
        if (error == EACCES || error == EPERM) {
            platform::MessageBeep(platform::MB_ICONSTOP);
            platform::MessageBox(platform::Sjis("ファイルアクセスを拒否されました。"), platform::MB_ICONSTOP, caption,
                                 this);
        } else if (error == 0 || error == ENOENT || error == ENOTDIR || error == EISDIR) {
            platform::MessageBeep(platform::MB_ICONSTOP);
            platform::MessageBox(platform::Sjis("指定されたファイルが存在しません。"), platform::MB_ICONSTOP, caption,
                                 this);
        }
        return false;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long length = std::ftell(file.get());
    std::rewind(file.get());
    // Sizes are 32-bit; display lines and rows are counted in ints.
    if (length <= 0 || length > 0x7FFFFFFEL) return false;
    MemoryBlock block = MemoryBlock::Allocate(std::size_t(length) + 1);
    if (!block) return false;
    if (std::fread(block.data(), 1, std::size_t(length), file.get()) != std::size_t(length)) return false;
    // The members change only after the whole file was read; a short read leaves them as they
    // were.
    m_data = std::move(block);
    m_size = uint32_t(length);
    return true;
}

QSize COutView::FrameExtra() const {
    // frameGeometry includes the window frame and geometry does not: 816 x 639 outside and 800 x
    // 600 inside give 16 x 39.
    const QRect outer = frameGeometry(), inner = geometry();
    return outer.size() - inner.size();
}

QRect COutView::FrameRect(const QRect &saved) const {
    const QSize extra = FrameExtra();
    // Everything in the outer rectangle that is not text cells: frame and scroll bar across, frame
    // and menu bar down.
    const int ncWidth = extra.width() + m_vbar->sizeHint().width();
    const int ncHeight = extra.height() + menuBar()->sizeHint().height();
    const int cw = std::max(m_cellWidth, 1), ch = std::max(m_cellHeight, 1);
    QRect screen(0, 0, 1024, 768);
    if (QScreen *s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
    if (saved.width() <= 0 || saved.height() <= 0) {
        // Without a saved size the width is 100 columns, else 80, else what fits. With 40 pixels
        // of extras on a 1024 pixel screen, 8 pixel cells need 840 and get 100 columns, 12 pixel
        // cells need 1000 for 80, and 16 pixel cells get 61.
        int columns = 100;
        if (screen.width() < ncWidth + 100 * cw) columns = 80;
        if (screen.width() < ncWidth + 80 * cw) columns = (screen.width() - ncWidth) / cw;
        const int rows = (screen.height() - ncHeight) / ch;
        return QRect(screen.left(), screen.top(), ncWidth + std::max(columns, 1) * cw,
                     ncHeight + std::max(rows, 3) * ch);
    }
    QRect r = saved;
    // Each axis moves only by its own negative amount.
    r.translate(r.left() < 0 ? -r.left() : 0, r.top() < 0 ? -r.top() : 0);
    // Rounds down to whole cells, with at least 1 column and 3 rows: 700 pixels with 40 of extras
    // and 8 pixel cells give 82 columns, so the width becomes 696.
    const int columns = std::max((r.width() - ncWidth) / cw, 1);
    const int rows = std::max((r.height() - ncHeight) / ch, 3);
    return QRect(r.left(), r.top(), ncWidth + columns * cw, ncHeight + rows * ch);
}

void COutView::MakeCrMark() {
    // Stays a null image when the option is off.
    m_crMark = QImage();
    if (!m_options.dispCrCode) return;
    QImage mark(2 * m_cellWidth, m_cellHeight, QImage::Format_RGB32);
    mark.fill(Qt::white);
    // The bitmap is scaled to a square that fits two cells and is centred vertically: 8 x 20 cells
    // give a side of 16, placed 2 pixels down.
    const int side = std::min(m_cellHeight, 2 * m_cellWidth);
    QPainter p(&mark);
    p.drawImage(QRect(0, (m_cellHeight - side) / 2, side, side), res::Bitmap(res::kReturnBitmap));
    // Painting has to end before the image is shared with the member.
    p.end();
    m_crMark = mark;
}

void COutView::CalcGeometry() {
    const QSize client = m_surface->size();
    m_nColumns = client.width() / std::max(m_cellWidth, 1);
    // Two rows are kept back, one above the text and one below for the key guide. A surface of 800
    // x 400 with 8 x 16 cells gives 100 columns and 23 text rows, from y 16 to 384.
    m_nRows = std::max(client.height() / std::max(m_cellHeight, 1) - 2, 1);
    // Clock and status keep their distance from the right edge, but never go left of columns 38
    // and 63, which is where 80 columns put them.
    m_clockX = m_cellWidth * (m_nColumns < 80 ? 38 : m_nColumns - 42);
    m_statusX = m_cellWidth * (m_nColumns < 80 ? 63 : m_nColumns - 17);
    m_textArea = QRect(0, m_cellHeight, client.width(), m_cellHeight * m_nRows);
    CalcKeyRects();
}

void COutView::CalcKeyRects() {
    // Uses m_nRows, so CalcGeometry sets that first; the guide lies right below the last text row.
    const int y = (m_nRows + 1) * m_cellHeight;
    for (int i = 0; i < 6; ++i) {
        const viewer_texts::KeyItem &item = viewer_texts::KeyGuide(m_options.language, i);
        // The label is measured in CP932 bytes, where a double-byte character fills two cells, so
        // bytes equal cells. The first five rectangles end two cells short of that sum.
        const int cells = int(std::string(item.key).size() + platform::Sjis(item.label).size()) - (i < 5 ? 2 : 0);
        m_keyRects[std::size_t(i)] = QRect(item.keyColumn * m_cellWidth, y, cells * m_cellWidth, m_cellHeight);
    }
}

void COutView::RecordRect() {
    // A minimised or maximised window leaves the last normal rectangle in the settings.
    if (isMinimized() || isMaximized() || !m_opened) return;
    const QRect g = frameGeometry();
    // Right and bottom are one past the edge, as Open expects when it subtracts: left 10 and width
    // 800 store 810, where QRect::right() would give 809.
    AppSettings::Global().m_yomiteRect = Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void COutView::Close() {
    // Set before the early return, since this flag is what ends a running index pass.
    m_bStop = true;
    // During indexing SplitLines is still reading m_data further up the stack, so nothing may be
    // released here.
    if (m_indexing || m_opening || m_closing) return;
    m_closing = true;
    m_dragTimer->stop();
    m_scrollTimer->stop();
    if (m_clockTimer) killTimer(m_clockTimer);
    m_clockTimer = 0;
    if (m_findDialog) m_findDialog->close();
    if (m_opened && m_notify) {
        // Taken out of the member before the call, so a callback that reaches back into this
        // window finds nothing left to send.
        ViewerNotifyProc notify = std::move(m_notify);
        m_notify = {};
        notify(nullptr, 0);
    }
    // Gives the focus back to the main window, unless the user asked for the editor. The guarded
    // pointer is null if that window is already gone.
    if (!m_editorRequested && m_mainWindow) {
        if (m_mainWindow->isMinimized()) m_mainWindow->showNormal();
        m_mainWindow->activateWindow();
    }
    // The data can be large and the deletion comes later, so it is released at once; the index and
    // counts that describe it go with it.
    m_data.reset();
    m_size = 0;
    m_index.Clear();
    m_index.ShrinkToFit();
    m_displayCount = 0;
    m_row = textlines::TextRow();
    m_crMark = QImage();
    hide();
    // Posted, because Close can be running inside one of this window's own event handlers.
    deleteLater();
}

COutView::~COutView() {
    // Covers a window destroyed without Close, for instance by a direct delete, so an opened
    // viewer still reports its end.
    if (!m_closing) {
        m_closing = true;
        if (m_opened && m_notify) m_notify(nullptr, 0);
    }
}

void COutView::closeEvent(QCloseEvent *e) {
    if (m_closing) {
        e->accept();
        return;
    }
    // The window system's request is turned down and passed to Close, which hides the window
    // itself or, while indexing, only asks it to stop.
    e->ignore();
    Close();
}

void COutView::moveEvent(QMoveEvent *e) {
    QMainWindow::moveEvent(e);
    RecordRect();
}

void COutView::resizeEvent(QResizeEvent *e) {
    QMainWindow::resizeEvent(e);
    RecordRect();
}

// Size change of the text surface (not while minimised).
void COutView::OnSurfaceResized() {
    // A resize during indexing is skipped here; BuildLineIndex compares the sizes at its end and
    // calls this again.
    if (isMinimized() || m_indexing || m_displayCount == 0 || m_closing) return;
    const int columns = m_nColumns;
    CalcGeometry();
    UpdateScrollBar();
    // Lines wrap at the column count, so a new width needs a new index, and the old top line no
    // longer means the same text. A change in rows alone only needs a repaint.
    if (m_nColumns != columns) {
        m_nTopLine = 0;
        m_nUnderlineRow = std::min(m_nUnderlineRow, m_nRows - 1);
        BuildLineIndex();
    } else {
        m_nUnderlineRow = std::min(m_nUnderlineRow, m_nRows - 1);
        InvalidateRect();
    }
}

void COutView::timerEvent(QTimerEvent *e) {
    if (e->timerId() != m_clockTimer) {
        QMainWindow::timerEvent(e);
        return;
    }
    DrawClock();
}

// ---------------------------------------------------------------- indexing

bool COutView::BuildLineIndex() {
    // The composed row, and below it the selection, refer to the old line split and are dropped
    // with it.
    m_row = textlines::TextRow();
    m_bStop = false;
    m_indexing = true;
    // Makes the clock invalid, so the time of an earlier run cannot hold back this run's pumps.
    m_pumpClock.invalidate();
    m_selection.active = false;
    // In text mode the count starts at 0 and grows with the index. Hex rows depend only on the
    // size, so their count stays usable.
    if (m_bTextMode) m_displayCount = 0;
    InvalidateRect();
    const textlines::SplitResult result =
        textlines::SplitLines(m_data.data(), m_size, std::max(m_nColumns, 1), m_tabWidth, m_index, kIndexProgressStep,
                              [this](int count) { return OnIndexProgress(count); });
    m_index.ShrinkToFit();
    m_indexing = false;
    // A size change during the run was not laid out: do it once the run is off the stack.
    if (m_surface->width() / std::max(m_cellWidth, 1) != m_nColumns ||
        std::max(m_surface->height() / std::max(m_cellHeight, 1) - 2, 1) != m_nRows)
        QTimer::singleShot(0, this, &COutView::OnSurfaceResized);
    m_displayCount = m_bTextMode ? m_index.Count() : textlines::HexRowCount(m_size);
    // Keeps the top line inside the new count: 500 with 300 lines becomes 299, and with no lines
    // it becomes 0.
    m_nTopLine = std::clamp(m_nTopLine, 0, std::max(m_displayCount - 1, 0));
    UpdateScrollBar();
    InvalidateRect(m_textArea, true);
    DrawStatus();
    return result != textlines::SplitResult::kStopped;
}

bool COutView::OnIndexProgress(int count) {
    // Until the first page is full nothing is shown and no events run.
    if (count < m_nRows) return !m_bStop;
    // Published as it grows, so input handled during the run sees only lines that are already
    // indexed.
    if (m_bTextMode) m_displayCount = count;
    // Of the reported counts, only the first full page and multiples of 100 go further: with 23
    // rows, 23, 100, 200 and so on.
    if (count % 100 == 0 || count == m_nRows) {
        // Pending input runs at most every kIndexPumpMs after the first page; on a large member
        // the pumps would otherwise cost more than the indexing itself.
        if (count != m_nRows && m_pumpClock.isValid() && m_pumpClock.elapsed() < kIndexPumpMs) return !m_bStop;
        m_pumpClock.start();
        if (count == m_nRows) UpdateScrollBar();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Read again after the events, because one of them may have been a Close.
        if (m_bStop) return false;
        if (m_nTopLine != 0) UpdateScrollBar();
        DrawStatus();
    }
    return !m_bStop;
}

// ---------------------------------------------------------------- menus and commands

void COutView::RegisterCommands() {
    // Copying works on display lines of text, so it is off in hex mode and while there are none.
    auto textMode = [this] { return m_bTextMode && m_displayCount > 0; };
    m_commands.Register(kCmdViewerClose, [this] { Close(); });
    m_commands.Register(
        kCmdViewerCopy, [this] { Copy(false); }, textMode);
    m_commands.Register(
        kCmdViewerCopyQuote, [this] { Copy(true); }, textMode);
    m_commands.Register(kCmdViewerQuoteSettings, [this] { QuoteSettings(); });
    // The editor has to wait until the index run is over.
    m_commands.Register(
        kCmdViewerEditor, [this] { RequestEditor(); }, [this] { return !m_indexing; });
    m_commands.Register(
        kCmdViewerGotoLine, [this] { GotoLineCommand(); }, [this] { return m_displayCount != 0; });
    m_commands.Register(kCmdViewerFind, [this] { Find(m_proposeUp); });
    m_commands.Register(kCmdViewerSearchUp, [this] { Search(true); });
    m_commands.Register(kCmdViewerSearchDown, [this] { Search(false); });
}

void COutView::BuildMenu() {
    QMenuBar *bar = menuBar();
    // The part of a text after the tab only appears in the shortcut column; it does not bind the
    // key.
    auto add = [this](QMenu *menu, const char *text, unsigned id) {
        QAction *a = menu->addAction(Q(text));
        m_commands.Bind(a, id);
        return a;
    };
    QMenu *file = bar->addMenu(Q("ﾌｧｲﾙ(&F)"));
    add(file, "閉じる(&C):\tESC", kCmdViewerClose);
    QMenu *edit = bar->addMenu(Q("編集(&E)"));
    add(edit, "コピー(&C)\tCtrl+C", kCmdViewerCopy);
    add(edit, "引用符を付けてコピー(&O)", kCmdViewerCopyQuote);
    add(edit, "引用符の設定(&S)...", kCmdViewerQuoteSettings);
    edit->addSeparator();
    m_editorAction = add(edit, "エディターの起動(&E)", kCmdViewerEditor);
    QMenu *view = bar->addMenu(Q("表示(&V)"));
    add(view, "指定行へ移動(&J)...\tJ", kCmdViewerGotoLine);
    add(view, "文字列の検索(&F)...\tF, B", kCmdViewerFind);
    add(view, "上検索(&H)\tH,P", kCmdViewerSearchUp);
    add(view, "下検索(&L)\tL,N", kCmdViewerSearchDown);
    for (QMenu *menu : {file, edit, view}) {
        // Runs each time a menu opens, so the enabled entries match the current state and the
        // editor entry names the key chosen in the settings.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            m_commands.UpdateMenu(menu);
            if (!m_contextMenuOpen)
                m_editorAction->setText(
                    Q(m_options.actEditKey == 0 ? "エディターの起動(&E)\tEnter" : "エディターの起動(&E)\tShift+Enter"));
        });
    }
}

QMenu *COutView::BuildContextMenu() {
    auto *menu = new QMenu(this);
    auto add = [this, menu](const char *text, unsigned id) { m_commands.Bind(menu->addAction(Q(text)), id); };
    // With a selection the menu is cut down to the copy and find entries.
    const bool selecting = m_selection.active;
    if (!selecting) {
        add("テキスト表示の終了", kCmdViewerClose);
        menu->addSeparator();
    }
    add("コピー", kCmdViewerCopy);
    add("引用符を付けてコピー", kCmdViewerCopyQuote);
    menu->addSeparator();
    add("文字列の検索...", kCmdViewerFind);
    if (!selecting) {
        add("上方向検索", kCmdViewerSearchUp);
        add("下方向検索", kCmdViewerSearchDown);
        add("指定行移動...", kCmdViewerGotoLine);
        // During indexing the editor entry is left out altogether.
        if (!m_indexing) {
            menu->addSeparator();
            add("エディターの起動", kCmdViewerEditor);
        }
    }
    // This menu has no aboutToShow handler like the menu bar's, so its entries are updated here.
    m_commands.UpdateMenu(menu);
    return menu;
}

void COutView::OpenContextMenu(QPoint p) {
    QMenu *menu = BuildContextMenu();
    // exec returns only once the menu has closed, so the flag covers the whole time it is open.
    m_contextMenuOpen = true;
    if (m_menuHook)
        m_menuHook(menu);
    else
        menu->exec(m_surface->mapToGlobal(p));
    m_contextMenuOpen = false;
    // The menu was built for this one call; deleting it later keeps it valid until control is back
    // in the event loop.
    menu->deleteLater();
}
