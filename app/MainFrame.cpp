#include "app/MainFrame.h"

#if __has_include("app/TansuApp.h")
#include "app/TansuApp.h"
#define TANSU_HAVE_APP 1
#endif

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "archive/TansuDoc.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/Commands.h"
#include "res/Resources.h"
#include "screen/DragSource.h"
#include "screen/ScreenTexts.h"
#include "screen/SettingsBridge.h"
#include "screen/TansuView.h"

using platform::qt::CommandRouter;

namespace {

constexpr unsigned kCmdRestoreWindowSize = 32799;

QSize AvailableScreen(const QWidget *w) {
    const QScreen *s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().size() : QSize(1024, 768);
}

bool IsArchiveExtension(const std::string &path) {
    const std::size_t sep = platform::LastSeparator(path);
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
    std::string ext = path.substr(dot);
    for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".lzh" || ext == ".zip" || ext == ".arj" || ext == ".exe";
}

}  // namespace

// Follows the document: keeps the caption current and gives the view its update on a new
// listing when the opener sends none (the framework's initial update after an open).
class TitleObserver : public CDocObserver {
public:
    TitleObserver(CMainFrame *frame, CTansuDoc *doc) : m_frame(frame), m_doc(doc) {}
    void OnUpdate(int hint) override {
        m_frame->UpdateTitle();
        m_initialUpdatePending = hint != 0;
        if (!m_initialUpdatePending) return;
        QPointer<CMainFrame> frame(m_frame);
        QTimer::singleShot(0, m_frame, [this, frame] {
            if (!frame || !m_initialUpdatePending) return;
            m_initialUpdatePending = false;
            if (m_doc->GetCount() > 0 && !m_doc->IsOpening()) m_doc->UpdateAllViews(0);
        });
    }

private:
    CMainFrame *m_frame;
    CTansuDoc *m_doc;
    bool m_initialUpdatePending = false;
};

CMainFrame::CMainFrame(CTansuDoc *doc, QWidget *parent) : QMainWindow(parent), m_doc(doc) {
    setWindowTitle(QStringLiteral("Tansu32"));
    m_view = new CTansuView(doc, this);
    setCentralWidget(m_view);
    m_view->setFocus();
    m_view->ReloadSettings(screen::ScreenOptionsFromSettings(), false);
    BuildMenuBar();
    setAcceptDrops(true);
    m_view->installEventFilter(this);
    if (m_doc) {
        m_doc->SetOwnerWindow(static_cast<QWidget *>(this));
        m_titleObserver = new TitleObserver(this, m_doc);
        m_doc->AddView(m_titleObserver);
    }
    UpdateTitle();

    CommandRouter::Main().Register(
        kCmdRestoreWindowSize, [this] { OnRestoreWindowSize(); }, {}, this);
    m_view->RegisterCommands();

#ifdef TANSU_HAVE_APP
    // The application opens dropped archives as File Open does.
    m_openDocument = [this](const std::string &dosPath) {
        CTansuApp *app = CTansuApp::Instance();
        if (!app || !app->OpenDocumentFile(dosPath, false)) return false;
        if (m_doc) m_doc->UpdateAllViews(0);
        return true;
    };
    if (CTansuApp *app = CTansuApp::Instance()) {
        // The open command turns the path display off first and does nothing while a viewer is open.
        QPointer<CTansuView> view(m_view);
        app->m_beforeOpenDialog = [view] {
            if (view) view->EndPathDisplay();
        };
        app->m_isViewerOpen = [view] { return view && view->HasViewerWindow(); };
    }
    m_view->m_recentFileNames = [] {
        std::vector<std::string> names;
        if (CTansuApp *app = CTansuApp::Instance()) {
            const std::string current = platform::GetCurrentDirectory();
            for (int i = 0; i < app->RecentFiles().Size(); ++i)
                names.push_back(app->RecentFiles().DisplayName(i, current));
        }
        return names;
    };
#endif

    // Initial rectangle.
    m_lastSizeType = 0;
    const screen::Placement stored = screen::StoredPlacement();
    const QRect r = InitialRect(stored.locX, stored.locY, stored.width, stored.height, AvailableScreen(this),
                                QPoint(-1, -1), FrameExtra());
    m_settingUp = true;
    resize(r.size());
    if (r.x() >= 0 && r.y() >= 0) move(r.topLeft());
    m_settingUp = false;
    // The view's first update on the document the frame was made for.
    m_view->OnUpdate(0);
}

CMainFrame::~CMainFrame() {
    if (m_doc) {
        m_doc->SetOwnerWindow(nullptr);
        m_doc->RemoveView(m_titleObserver);
    }
    delete m_titleObserver;
}

void CMainFrame::UpdateTitle() {
    // An opened archive is titled by its file name; an empty document by the new-file name.
    std::string title = "Tansu";
    if (m_doc && !m_doc->GetPathName().empty() && m_doc->GetCount() > 0)
        title = platform::FileNamePart(m_doc->GetPathName());
    setWindowTitle(QString::fromStdString(platform::Cp932ToUtf8(title)) + QStringLiteral(" - Tansu32"));
}

// ---------------------------------------------------------------- geometry

QSize CMainFrame::ScreenSize(const QFont &font) {
    const QSize cell = platform::Canvas::MeasureCell(font);
    return QSize(80 * cell.width() + 1, 25 * cell.height() + 2);
}

QSize CMainFrame::NonClientSize() const {
    // The window manager's border and caption lie outside the widget and belong to no
    // recorded size; before the window is shown they are unknown and count as zero.
    const QRect frame = frameGeometry(), inner = geometry();
    if (!isVisible() || frame.size() == inner.size()) return QSize(0, 0);
    return frame.size() - inner.size();
}

QSize CMainFrame::FrameExtra() const {
    const int bar = m_view && m_view->VerticalScrollBar() ? m_view->VerticalScrollBar()->sizeHint().width()
                                                          : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int menu = menuBar() ? menuBar()->sizeHint().height() : 0;
    return QSize(bar, menu);
}

QRect CMainFrame::InitialRect(int locX, int locY, int width, int height, QSize screen, QPoint proposed,
                              QSize frameExtra) {
    if (width <= 0 || height <= 0) {
        const QSize size = ScreenSize(screen::StockScreenFont()) + frameExtra;
        return QRect((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2, size.width(),
                     size.height());
    }
    auto place = [](int stored, int proposedPos, int extent, int size) {
        if (stored >= 0 && stored < extent) return stored;
        if (proposedPos >= 0 && proposedPos < extent) return proposedPos;
        return (extent - size) / 2;
    };
    return QRect(place(locX, proposed.x(), screen.width(), width), place(locY, proposed.y(), screen.height(), height),
                 width, height);
}

void CMainFrame::moveEvent(QMoveEvent *e) {
    QMainWindow::moveEvent(e);
    if (m_settingUp || isMinimized()) return;
    const QPoint p = frameGeometry().topLeft();
    screen::RecordPosition(p.x(), p.y());
}

void CMainFrame::resizeEvent(QResizeEvent *e) {
    QMainWindow::resizeEvent(e);
    if (m_settingUp) return;
    RecordSize(isMinimized() ? 1 : isMaximized() ? 2 : 0);
}

void CMainFrame::changeEvent(QEvent *e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && !m_settingUp) {
        // Minimising and restoring from it keep the size, so no resize tells of them.
        if (isMinimized())
            m_lastSizeType = 1;
        else if (m_lastSizeType == 1)
            m_lastSizeType = isMaximized() ? 2 : 0;
        if (!isMinimized() && m_view && !m_view->IsClockRunning() && !m_view->HasViewerWindow()) m_view->StartClock();
        if (isMinimized() && m_view) m_view->StopClock();
    }
}

void CMainFrame::RecordSize(int sizeType) {
    if (sizeType == 0 && !screen::HoldsPrePictureRect() && m_lastSizeType != 2 && m_lastSizeType != 1) {
        const QSize r = size();
        if (!r.isEmpty()) screen::RecordSize(r.width(), r.height());
    }
    m_lastSizeType = sizeType;
}

void CMainFrame::OnRestoreWindowSize() {
    if (isMinimized()) return;
    if (isMaximized()) showNormal();
    const QSize border = NonClientSize();
    const QSize size =
        ScreenSize(m_view ? m_view->GetCanvas().Font() : screen::StockScreenFont()) + FrameExtra() + border;
    const QSize screen = AvailableScreen(this);
    QRect r(frameGeometry().topLeft(), size);
    if (r.left() + r.width() > screen.width()) {
        r.moveLeft(screen.width() - r.width());
        if (r.left() < 0) {
            r.moveLeft(0);
            r.setWidth(screen.width());
        }
    }
    if (r.top() + r.height() > screen.height()) {
        r.moveTop(screen.height() - r.height());
        if (r.top() < 0) {
            r.moveTop(0);
            r.setHeight(screen.height());
        }
    }
    move(r.topLeft());
    resize(r.size() - border);
}

// ---------------------------------------------------------------- menus and accelerators

void CMainFrame::BuildMenuBar() {
    CommandRouter &router = CommandRouter::Main();
    QMenuBar *bar = menuBar();
    bar->clear();
    std::function<void(QMenu *, const std::vector<res::MenuItem> &)> fill =
        [&](QMenu *menu, const std::vector<res::MenuItem> &items) {
            for (const res::MenuItem &item : items) {
                if (item.IsSeparator()) {
                    menu->addSeparator();
                } else if (item.IsPopup()) {
                    fill(menu->addMenu(QString::fromStdString(item.text)), item.children);
                } else {
                    QAction *a = menu->addAction(QString::fromStdString(item.text));
                    router.Bind(a, unsigned(item.id));
                }
            }
        };
    for (const res::MenuItem &top : res::MainMenu()) {
        QMenu *menu = bar->addMenu(QString::fromStdString(top.text));
        fill(menu, top.children);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            CommandRouter &r = CommandRouter::Main();
            FillRecentFiles(menu);
            for (QAction *a : menu->actions()) {
                if (a->data().toUInt() == 32783 && m_view)
                    a->setText(
                        QString::fromUtf8(m_view->Columns() < 2 ? "２列表示(&C)\tShift+2" : "１列表示(&C)\tShift+1"));
            }
            r.UpdateMenu(menu);
        });
        router.UpdateMenu(menu);
    }
}

void CMainFrame::FillRecentFiles(QMenu *menu) {
    constexpr unsigned first = 57616, last = 57621;
    QAction *anchor = nullptr;
    QList<QAction *> old;
    const QList<QAction *> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        const unsigned id = actions[i]->data().toUInt();
        if (id >= first && id <= last) {
            old << actions[i];
            anchor = i + 1 < actions.size() ? actions[i + 1] : nullptr;
        }
    }
    if (old.isEmpty()) return;
    const std::vector<std::string> names =
        m_view->m_recentFileNames ? m_view->m_recentFileNames() : std::vector<std::string>();
    for (QAction *a : old) {
        menu->removeAction(a);
        a->deleteLater();
    }
    CommandRouter &router = CommandRouter::Main();
    auto insert = [&](const QString &text, unsigned id) {
        auto *a = new QAction(text, menu);
        router.Bind(a, id);
        menu->insertAction(anchor, a);
    };
    // Without recent files the placeholder stays, disabled.
    if (names.empty()) insert(QString::fromUtf8("最新のﾌｧｲﾙ"), first);
    for (std::size_t i = 0; i < names.size() && i <= last - first; ++i)
        insert(QString::fromStdString(screen::RecentFileItemText(int(i), names[i])), first + unsigned(i));
}

bool CMainFrame::TranslateAccelerator(QKeyEvent *e) {
    const int id = res::FindAccelerator(e->key(), int(e->modifiers() & ~Qt::KeypadModifier));
    if (id == 0) return false;
    CommandRouter::Main().Execute(unsigned(id));
    return true;
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        if (TranslateAccelerator(static_cast<QKeyEvent *>(event))) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- drops

void CMainFrame::dragEnterEvent(QDragEnterEvent *e) {
    if (e->mimeData()->hasUrls() && !screen::IsOwnDrag(*e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent *e) {
    if (e->mimeData()->hasUrls() && !screen::IsOwnDrag(*e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void CMainFrame::dropEvent(QDropEvent *e) {
    if (!e->mimeData()->hasUrls() || screen::IsOwnDrag(*e->mimeData())) {
        e->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl &u : e->mimeData()->urls())
        if (u.isLocalFile()) paths << u.toLocalFile();
    e->acceptProposedAction();
    OnDropFiles(paths);
}

std::vector<std::string> CMainFrame::MakeAddItems(const std::vector<std::string> &paths,
                                                  const std::vector<bool> &isDir) {
    std::vector<std::string> items;
    std::string previousFolder;
    bool havePrevious = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string &path = paths[i];
        std::size_t cut = std::string::npos;
        for (std::size_t k = 0; k < path.size(); k += platform::CharLengthAt(path, k))
            if (path[k] == '\\' || path[k] == '/') cut = k;
        std::string item;
        std::string name = path;
        if (cut != std::string::npos) {
            const std::string folder = path.substr(0, cut + 1);
            name = path.substr(cut + 1);
            if (!havePrevious || !platform::EqualNoCase(folder, previousFolder)) item = folder + "\"";
            previousFolder = folder;
            havePrevious = true;
        }
        item += name;
        if (i < isDir.size() && isDir[i]) item += "\\*.*";
        items.push_back(item);
    }
    return items;
}

void CMainFrame::OnDropFiles(const QStringList &nativePaths) {
    activateWindow();
    std::vector<std::string> dosPaths;
    std::vector<bool> dirs;
    for (const QString &native : nativePaths) {
        // A name without a CP932 form cannot be reached inside the program.
        auto dos = platform::ToDosPath(native.toStdString());
        if (!dos) continue;
        dosPaths.push_back(*dos);
        dirs.push_back(QFileInfo(native).isDir());
    }
    std::vector<std::string> toAdd;
    std::vector<bool> toAddDirs;
    if (nativePaths.size() == 1 && dosPaths.size() == 1 && !dirs[0] && IsArchiveExtension(dosPaths[0])) {
        bool opened = false;
        if (m_openDocument) {
            opened = m_openDocument(dosPaths[0]);
        } else if (m_doc && m_doc->OnOpenDocument(dosPaths[0])) {
            m_doc->UpdateAllViews(0);  // the views' first update on the new contents
            opened = true;
        }
        if (opened) {
            if (isMinimized()) showNormal();
            return;
        }
    }
    toAdd = dosPaths;
    toAddDirs = dirs;
    if (!toAdd.empty()) {
        if (isMinimized()) showNormal();
        activateWindow();
        const std::vector<std::string> items = MakeAddItems(toAdd, toAddDirs);
        if (m_addFiles)
            m_addFiles(items);
        else if (m_doc)
            m_doc->AddFiles(items);
    }
    if (isMinimized()) showNormal();
}

void CMainFrame::closeEvent(QCloseEvent *e) {
    if (m_doc && !m_doc->CanCloseFrame()) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}
