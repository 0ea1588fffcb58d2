// Picture mode of the main screen: loading the cursor member into the picture pane, the
// scroll bars, keys and mouse over the picture, the mouse-mode commands, copying, and fitting
// the main window to the picture and back.
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

#include "archive/MemberBuffer.h"
#include "image/ImageUi.h"
#include "image/PictureTypes.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/Commands.h"
#include "screen/TansuView.h"
#include "settings/AppSettings.h"
#include "viewer/PicturePane.h"

using platform::qt::CommandRouter;

namespace {

// Shows the member under the cursor as a picture and runs that mode until Escape leaves it.
// ShowPicture unpacks and loads the member, sets m_pictureMode, then fits the window or just the
// scroll bars. The scroll position lives in m_picture: keys and mouse drags change it there and
// OnPictureScrolled copies it to the bars, while the end of a thumb drag goes the other way.
// Left-button input either selects a range or drags the picture, depending on m_mouseMode, which
// the two registered commands set. Drawing goes straight into m_canvas after pending paints are
// done.
constexpr int kCmdRangeSelect = 32773, kCmdScroll = 32774;

AppSettings &Settings() { return AppSettings::Global(); }

}  // namespace

// ---------------------------------------------------------------- entering and leaving

int CTansuView::DetectCursorPicture() {
    // Returns -1 when there is no entry to look at. The type is asked for by file extension alone;
    // nothing is unpacked.
    if (!m_doc || m_cursor < 0 || m_cursor >= m_itemCount) return -1;
    return m_picture->Image().DetectType(ExtensionOf(m_doc->GetFullName(m_cursor)));
}

CTansuView::PictureResult CTansuView::ShowPicture() {
    // Needs an open document and a valid cursor, which are not tested here. The member is unpacked
    // to memory first, with the work folder as the second way.
    MemberBuffer &buffer = m_doc->GetMemberBuffer();
    const std::string name = m_doc->GetFullName(m_cursor);
    const std::string extension = ExtensionOf(name);
    int64_t result = 0;
    MemoryBlock data = buffer.ExtractToMemory(window(), m_doc->GetPathName(), name, result);
    std::string path;
    if (!data) {
        // A cancel ends the attempt. Any other failure to unpack in memory is followed by a try
        // through a file.
        if (result == MemberBuffer::kCancelled) return PictureResult::Cancelled;
        path = buffer.ExtractToWorkFolder(window(), m_doc->GetPathName(), name);
        if (path.empty()) return PictureResult::Cancelled;  // a failed extraction stops silently
    }
    // A null block with size 0 tells the loader to work from the path instead of from memory.
    const uint8_t *block = data ? data.data() : nullptr;
    const std::size_t size = data ? std::size_t(result) : 0;
    // The path names the picture; an in-memory member is named by its member name.
    const std::string &source = data ? name : path;
    DibImage &image = m_picture->Image();
    image.SetOwner(window());
    m_picture->Clear();
    if (image.IsLoadable(source, extension, block, size) && image.Load(source, extension, block, size)) {
        // The unpacked bytes are released once the image is loaded, so they do not stay beside it
        // in memory.
        data = MemoryBlock();
        EndPathDisplay();
        // Set before the fitting, because the commands posted from there are enabled only in
        // picture mode.
        m_pictureMode = true;
        if (Settings().AutoResize)
            FitWindowToPicture();
        else
            UpdatePictureBars();
        InvalidateRect();
        setFocus();
        return PictureResult::Shown;
    }
    // Read before Clear, so that resetting the image cannot affect the answer.
    const bool cancelled = image.LastPluginResult() == 1;
    m_picture->Clear();
    setFocus();
    if (cancelled) return PictureResult::Cancelled;
    // A member that went through the work folder is already a file there, so only the in-memory
    // one has to be written out.
    if (data) {
        // The graphic viewer gets the member as a file in the work folder.
        ArchiveEntry &entry = m_doc->GetEntry(m_cursor);
        m_doc->GetWorkArea().WriteMemoryCopy(data.data(), entry.m_fullName, size, entry.CalendarTime(),
                                             uint32_t(entry.AttributeBits()));
    }
    return PictureResult::CannotShow;
}

void CTansuView::LeavePictureMode() {
    // If the mode ends in the middle of a drag, no button release will take the closed-hand cursor
    // away later.
    if (m_picture->m_dragging) unsetCursor();
    m_pictureMode = false;
    m_picture->Clear();
    if (Settings().AutoResize) RestorePrePictureSize();
    RecalcLayout(false);
    InvalidateRect();
}

// ---------------------------------------------------------------- scroll bars and window size

void CTansuView::UpdatePictureBars() {
    // Showing a bar narrows the client, which may call for the other bar.
    for (int pass = 0; pass < 3; ++pass) {
        // A picture slightly too tall shows the vertical bar; the narrower client may then call
        // for the horizontal one, and the next pass finds nothing to change. The pass limit ends
        // the loop even if the two bars keep switching each other on and off.
        m_picture->SetRanges(ClientRect().size(), m_cellHeight);
        const bool v = m_picture->RangeY() > 0, h = m_picture->RangeX() > 0;
        if (v == m_vbarShown && h == m_hbarShown) break;
        m_vbarShown = v;
        m_hbarShown = h;
        PlaceScrollBars();
    }
    m_client = ClientRect();
    m_picture->Place(m_client.size(), m_cellHeight);
    {
        // Changing a range can move the value and emit signals, which would come back as scroll
        // input while the bars are half set.
        const QSignalBlocker blockV(m_vbar), blockH(m_hbar);
        m_vbar->setRange(0, m_picture->RangeY());
        m_vbar->setSingleStep(1);
        // A page step is one text line less than the client height, but at least 1, so a very low
        // window still moves.
        m_vbar->setPageStep(std::max(1, m_client.height() - m_cellHeight));
        m_hbar->setRange(0, m_picture->RangeX());
        m_hbar->setSingleStep(1);
        m_hbar->setPageStep(std::max(1, m_client.width()));
    }
    OnPictureScrolled();
    // With a bar there is something to drag, so the mouse starts in scroll mode; a picture that
    // fits starts with range selection.
    PostCommand(m_vbarShown || m_hbarShown ? kCmdScroll : kCmdRangeSelect);
}

void CTansuView::FitWindowToPicture() {
    QWidget *top = window();
    // The list's bar goes first: the picture's bars are chosen below.
    m_vbarShown = m_hbarShown = false;
    PlaceScrollBars();
    // A maximized window keeps its size and no rectangle is saved, so leaving the picture has
    // nothing to restore.
    if (top->isMaximized()) {
        UpdatePictureBars();
        return;
    }
    const QRect frame = top->frameGeometry();
    const QSize size = top->size();
    // The corner comes from the frame but the width and height exclude it, because resize on the
    // way back also takes a size without the frame.
    Settings().m_prePictureRect =
        Rect{frame.left(), frame.top(), frame.left() + size.width(), frame.top() + size.height()};
    const int pictureW = m_picture->Image().Width(), needH = m_picture->Image().Height() + m_cellHeight;
    const QRect client = ClientRect();
    // The window only has to grow: a picture that already fits leaves the size as it is.
    if (client.width() >= pictureW && client.height() >= needH) {
        UpdatePictureBars();
        return;
    }
    // The window grows from its top-left corner up to the screen's right and bottom edges.
    const QScreen *screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    const QSize decoration = frame.size() - size;
    // QRect::right() is the last column inside, hence the 1. With a last column of 1919, a frame
    // at 100 and 2 pixels of decoration, the widest window is 1920 - 100 - 2 = 1818.
    const int maxW = avail.right() + 1 - frame.left() - decoration.width();
    const int maxH = avail.bottom() + 1 - frame.top() - decoration.height();
    const int bar = m_vbar->sizeHint().width(), hbarH = m_hbar->sizeHint().height();
    int w = size.width(), h = size.height();
    bool hShown = false, vShown = false;
    if (client.width() < pictureW) {
        w += pictureW - client.width();
        // Too wide for the screen means a horizontal bar, whose height is added to h so that it
        // does not hide picture rows. The height test below then works with that larger h.
        if (w > maxW) {
            w = maxW;
            hShown = true;
            h += hbarH;
        }
    }
    if (client.height() < needH) {
        h += needH - client.height();
        if (h > maxH) {
            h = maxH;
            vShown = true;
            // The vertical bar covers picture columns unless the width grows by its thickness.
            if (pictureW > client.width() + (w - size.width()) - bar) {
                w += bar;
                if (!hShown && w > maxW) {
                    w = maxW;
                    hShown = true;
                }
            }
        }
    }
    // The bar's thickness may have been added after w had reached maxW; this cuts it back. A
    // present width above maxW raises the limit.
    w = std::min(w, std::max(maxW, size.width()));
    h = std::min(h, std::max(maxH, size.height()));
    // This choice is an estimate; UpdatePictureBars posts the mode again from the bars really
    // shown.
    PostCommand(hShown || vShown ? kCmdScroll : kCmdRangeSelect);
    top->resize(w, h);
    // The size change sets up the scroll ranges; without one (a window that keeps its size)
    // they are set up here.
    UpdatePictureBars();
}

void CTansuView::RestorePrePictureSize() {
    AppSettings &s = Settings();
    // An empty rectangle means that no size was saved. It is emptied before resizing, so a second
    // call changes nothing.
    if (s.m_prePictureRect.IsEmpty()) return;
    const Rect r = s.m_prePictureRect.Normalized();
    s.m_prePictureRect.SetEmpty();
    QWidget *top = window();
    if (top->isMaximized()) top->showNormal();
    // The size alone is restored; the window stays where it has been moved meanwhile.
    top->resize(r.right - r.left, r.bottom - r.top);
}

// ---------------------------------------------------------------- painting, keys, mouse

void CTansuView::PaintPicture(platform::Canvas &dc) {
    m_picture->Place(ClientRect().size(), m_cellHeight);
    m_picture->Paint(dc, m_cellWidth);
}

void CTansuView::OnPictureScrolled() {
    // The bars follow the picture here. Without the blockers each update would be reported as new
    // scroll input.
    const QSignalBlocker blockV(m_vbar), blockH(m_hbar);
    m_vbar->setValue(m_picture->ScrollY());
    m_vbar->setSliderPosition(m_picture->ScrollY());
    m_hbar->setValue(m_picture->ScrollX());
    m_hbar->setSliderPosition(m_picture->ScrollX());
}

void CTansuView::OnPictureKey(int key) {
    if (key == Qt::Key_Escape) {
        LeavePictureMode();
        return;
    }
    if (key == Qt::Key_Menu) {
        OpenContextMenu(QPoint(0, 0));
        return;
    }
    // Also reached from the wheel and the bar's step actions. False means the picture did not
    // move, so nothing is redrawn.
    if (!m_picture->ScrollByKey(key)) return;
    PaintPending();
    PrepareDC(m_canvas);
    m_picture->EraseSelection(m_canvas);
    m_picture->DrawPicture(m_canvas);
    update();
    OnPictureScrolled();
}

void CTansuView::OnPictureThumbEnd() {
    if (!m_pictureMode) return;
    // Until the thumb is let go the picture stands still; now both positions are taken from the
    // bars in one step.
    if (!m_picture->SetScroll(m_hbar->sliderPosition(), m_vbar->sliderPosition())) return;
    PaintPending();
    PrepareDC(m_canvas);
    m_picture->EraseSelection(m_canvas);
    update();
    InvalidateRect(m_picture->DisplayRect(), false);
}

void CTansuView::OnPictureButtonDown(QPoint p) {
    if (!m_picture->Image().IsLoaded() || !m_picture->DisplayRect().contains(p)) return;
    PaintPending();
    PrepareDC(m_canvas);
    if (m_picture->m_mouseMode == PicturePane::kRangeSelect) {
        m_picture->BeginSelection(m_canvas, p);
        update();
    } else if (m_picture->CanDragScroll()) {
        // In scroll mode an old selection is removed before the picture moves under it. If the
        // picture cannot be dragged, the press does nothing.
        m_picture->EraseSelection(m_canvas);
        update();
        m_picture->BeginDrag(p);
        setCursor(Qt::ClosedHandCursor);
    }
}

void CTansuView::OnPictureMouseMove(QPoint p) {
    if (m_picture->m_selecting) {
        PaintPending();
        PrepareDC(m_canvas);
        // The canvas is copied to the screen only when the selection really changed.
        if (m_picture->ExtendSelection(m_canvas, p)) update();
    } else if (m_picture->m_dragging && m_picture->DragTo(p)) {
        PaintPending();
        OnPictureScrolled();
        m_picture->DrawPicture(m_canvas);
        update(m_picture->DisplayRect());
    }
}

void CTansuView::OnPictureButtonUp() {
    if (m_picture->m_dragging) unsetCursor();
    // Ends the action but not the selection itself, which can still be copied afterwards.
    m_picture->m_selecting = m_picture->m_dragging = false;
}

// ---------------------------------------------------------------- commands

void CTansuView::RegisterPictureCommands() {
    CommandRouter &router = CommandRouter::Main();
    router.Register(
        kCmdRangeSelect, [this] { m_picture->m_mouseMode = PicturePane::kRangeSelect; },
        [this] { return m_pictureMode; }, this);
    router.SetCheckRule(kCmdRangeSelect,
                        [this] { return m_pictureMode && m_picture->m_mouseMode == PicturePane::kRangeSelect; });
    router.Register(
        kCmdScroll,
        [this] {
            PaintPending();
            PrepareDC(m_canvas);
            m_picture->EraseSelection(m_canvas);
            update();
            m_picture->m_mouseMode = PicturePane::kScroll;
        },
        [this] { return m_pictureMode && (m_vbarShown || m_hbarShown); }, this);
    router.SetCheckRule(kCmdScroll, [this] { return m_pictureMode && m_picture->m_mouseMode == PicturePane::kScroll; });
}

bool CTansuView::CanCopyPicture() const { return m_pictureMode && m_picture->CanCopy(); }

bool CTansuView::CopyPicture() {
    // The image is made for the colour depth in the settings. If it is null or the clipboard
    // refuses it, the selection stays so that the user can try again; after success it is erased.
    const QImage image = m_picture->ClipboardImage(ScreenBitsPerPixel(Settings().ScreenBits));
    if (image.isNull() || !platform::qt::SetClipboardImage(image)) return false;
    PaintPending();
    PrepareDC(m_canvas);
    m_picture->EraseSelection(m_canvas);
    update();
    return true;
}
