#include "screen/TansuView.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimerEvent>
#include <algorithm>
#include <cstdio>

#include "platform/Cp932.h"
#include "res/Resources.h"
#include "screen/ScreenTexts.h"
#include "viewer/PicturePane.h"

namespace {

constexpr int kClockPeriodMs = 1000;

// printf("%-N.Ns") on CP932 text without splitting a double-byte character.
std::string PadCut(std::string_view s, std::size_t width) {
    std::string out(s.substr(0, platform::SafeCut(s, std::min(width, s.size()))));
    out.resize(width, ' ');
    return out;
}

}  // namespace

CTansuView::CTansuView(CTansuDoc *doc, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_picture(std::make_unique<PicturePane>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar->setFocusPolicy(Qt::NoFocus);
    m_hbar->setFocusPolicy(Qt::NoFocus);
    m_vbar->hide();
    m_hbar->hide();
    connect(m_vbar, &QAbstractSlider::actionTriggered, this, &CTansuView::OnVScroll);
    connect(m_vbar, &QAbstractSlider::sliderReleased, this, [this] { OnPictureThumbEnd(); });
    connect(m_hbar, &QAbstractSlider::sliderReleased, this, [this] { OnPictureThumbEnd(); });
    connect(m_vbar, &QAbstractSlider::sliderReleased, this, [this] {
        if (m_textMode) OnTextThumbEnd();
    });
    connect(m_hbar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // Only picture mode shows the horizontal bar; line and page steps act as Left and Right.
        if (action == QAbstractSlider::SliderSingleStepSub || action == QAbstractSlider::SliderPageStepSub)
            OnKeyDown(Qt::Key_Left, Qt::NoModifier, false);
        else if (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd)
            OnKeyDown(Qt::Key_Right, Qt::NoModifier, false);
        if (m_pictureMode) OnPictureScrolled();
    });
    ReloadSettings(m_options, false);
    if (m_doc) m_doc->AddView(this);
}

CTansuView::~CTansuView() {
    if (m_doc) m_doc->RemoveView(this);
}

void CTansuView::ReloadSettings(const screen::ScreenOptions &options, bool apply) {
    m_options = options;
    m_canvas.SetFont(screen::ScreenFont(m_options));
    QSize cell = platform::Canvas::MeasureCell(m_canvas.Font());
    m_cellWidth = cell.width();
    m_cellHeight = cell.height();
    if (apply) {
        RecalcLayout(false);
        InvalidateRect();
    }
}

bool CTansuView::CanActOnList() const { return m_itemCount > 0 && !m_textMode && !m_pictureMode && !m_viewerWindow; }

QRect CTansuView::ClientRect() const {
    int w = width(), h = height();
    if (m_vbarShown) w -= m_vbar->sizeHint().width();
    if (m_hbarShown) h -= m_hbar->sizeHint().height();
    return QRect(0, 0, std::max(w, 0), std::max(h, 0));
}

void CTansuView::PlaceScrollBars() {
    const int vw = m_vbar->sizeHint().width(), hh = m_hbar->sizeHint().height();
    const QRect c = ClientRect();
    m_vbar->setGeometry(c.width(), 0, vw, c.height());
    m_hbar->setGeometry(0, c.height(), c.width(), hh);
    m_vbar->setVisible(m_vbarShown);
    m_hbar->setVisible(m_hbarShown);
    m_canvas.Resize(c.width(), c.height(), m_options.Color(screen::kBackGround));
}

// ---------------------------------------------------------------- layout

void CTansuView::ChooseColumns() {
    if (m_client.isEmpty() || m_itemCount <= 0) return;
    m_columns = (m_lastRow + 1 < m_itemCount && m_client.width() / m_cellWidth >= 56) ? 2 : 1;
}

void CTansuView::RecalcLayout(bool chooseColumns) {
    m_itemCount = m_doc ? m_doc->GetCount() : 0;
    m_canvas.SetFont(screen::ScreenFont(m_options));
    m_cellWidth = m_canvas.CellWidth();
    m_cellHeight = m_canvas.CellHeight();
    BuildMarkBitmaps();
    PlaceScrollBars();
    m_client = ClientRect();
    m_lastRow = m_client.height() / m_cellHeight - m_headerRows - 2;
    if (chooseColumns) ChooseColumns();
    m_pageLast = m_columns < 2 ? m_lastRow : m_lastRow * m_columns + 1;
    m_tabWidth = m_options.tabColumn * m_cellWidth;
    UpdateScrollBars();
    CalcKeyRects();
    CalcListRect();
}

void CTansuView::CalcListRect() {
    const int w = m_cellWidth, h = m_cellHeight;
    if (!m_textMode) {
        m_infoLineRect = QRect(QPoint(7 * w, h), QPoint(78 * w - 1, 2 * h - 1));
        const int left = m_options.tagMarkType == 1 ? w : 2 * w;
        m_listRect = QRect(left, m_headerRows * h, 81 * w, (m_lastRow + 1) * h);
    } else {
        m_listRect = QRect(0, h, m_client.width(), (m_lastRow + 1) * h);
    }
}

void CTansuView::CalcKeyRects() {
    const screen::ScreenTexts &t = screen::Texts(m_options.language);
    const int w = m_cellWidth, h = m_cellHeight;
    const int n = KeyRectCount();
    const int top = (m_lastRow + (m_textMode ? 2 : 5)) * h;
    for (int i = 0; i < 7; ++i) m_keyRects[std::size_t(i)] = QRect();
    // No key guide above the first list row (a very low window draws none).
    if (!m_textMode && top < screen::kFirstListRow * h) return;
    const screen::TextKeyGuide &g = screen::TextGuide(m_options.language);
    for (int i = 0; i < n; ++i) {
        const std::size_t k = std::size_t(i);
        const int left = (m_textMode ? g.keyColumns[k] : t.keyColumns[k]) * w;
        int right = left + m_canvas.TextExtent(m_textMode ? g.keyNames[k] : t.keyNames[k]) +
                    m_canvas.TextExtent(m_textMode ? g.keyLabels[k] : t.keyLabels[k]) - w;
        if (i + 1 < n) right -= w;
        m_keyRects[std::size_t(i)] = QRect(QPoint(left, top), QPoint(right - 1, top + h - 1));
    }
}

void CTansuView::UpdateScrollBars() {
    if (m_pictureMode) {
        UpdatePictureBars();
        return;
    }
    bool vShown = false;
    if (!m_pictureMode) {
        const QSignalBlocker block(m_vbar);
        if (m_itemCount > 0 && m_pageLast + 1 < m_itemCount) {
            vShown = true;
            m_vbar->setRange(0, m_textMode ? m_itemCount - m_pageLast - 1 : m_itemCount - 1);
            m_vbar->setPageStep(std::max(1, m_pageLast + 1));
            m_vbar->setSingleStep(1);
        }
    }
    const bool changed = vShown != m_vbarShown || m_hbarShown;
    m_vbarShown = vShown;
    m_hbarShown = false;
    if (changed) {
        // Showing or hiding a bar changes the client area, as a size change does.
        PlaceScrollBars();
        m_client = ClientRect();
    }
    UpdateScrollPos();
}

void CTansuView::UpdateScrollPos() {
    const QSignalBlocker block(m_vbar);
    m_vbar->setValue(m_textMode ? m_top : m_cursor);
    m_vbar->setSliderPosition(m_textMode ? m_top : m_cursor);
}

void CTansuView::BuildMarkBitmaps() {
    auto build = [this](int id) {
        const int w = 2 * m_cellWidth, h = m_cellHeight;
        QImage out(w, h, QImage::Format_RGB32);
        out.fill(Qt::white);
        const int side = std::min(h, w);
        QImage src = res::Bitmap(id).convertToFormat(QImage::Format_RGB32);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(0, (h - side) / 2, side, side), src);
        p.end();
        return out.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    };
    m_arrowBitmap = m_options.tagMarkType == 1 ? build(res::kArrowBitmap) : QImage();
    m_returnBitmap = m_options.dispCrCode ? build(res::kReturnBitmap) : QImage();
}

// ---------------------------------------------------------------- size, timer, focus

void CTansuView::resizeEvent(QResizeEvent *) {
    PlaceScrollBars();
    OnSize();
}

void CTansuView::OnSize() {
    const QWidget *top = window();
    if (top && top->isMinimized()) {
        StopClock();
        return;
    }
    if (m_ready) {
        m_client = ClientRect();
        m_lastRow = m_client.height() / m_cellHeight - m_headerRows - 2;
        if (m_columns == 0) ChooseColumns();
        m_pageLast = (m_columns < 2 || m_textMode) ? m_lastRow : m_lastRow * m_columns + 1;
        if (m_columns < 2 || m_textMode) {
            if (m_top + m_lastRow < m_cursor) m_top = m_cursor - m_lastRow;
        } else if (m_pageLast >= 0) {
            m_top = (m_pageLast + 1) * (m_cursor / (m_pageLast + 1));
        }
        if (m_top < 0) m_top = 0;
        UpdateScrollBars();
        CalcKeyRects();
        CalcListRect();
        InvalidateRect();
        OnTextModeSize();
    }
    if (!IsClockRunning() && !m_viewerWindow) StartClock();
}

void CTansuView::StartClock() {
    if (m_clockTimer == 0) m_clockTimer = startTimer(kClockPeriodMs);
}

void CTansuView::StopClock() {
    if (m_clockTimer != 0) killTimer(m_clockTimer);
    m_clockTimer = 0;
}

void CTansuView::timerEvent(QTimerEvent *e) {
    if (e->timerId() != m_clockTimer) {
        QWidget::timerEvent(e);
        return;
    }
    if (window() && window()->isMinimized()) {
        StopClock();
        return;
    }
    DrawClock();
}

void CTansuView::DrawClock() {
    if (!m_ready) return;
    PaintPending();
    const std::string text =
        QDateTime::currentDateTime().toString(QStringLiteral(" yyyy-MM-dd  HH:mm:ss ")).toStdString();
    const int col = (m_textMode || m_pictureMode) ? screen::kClockTextColumn : screen::kClockListColumn;
    PrepareDC(m_canvas);
    m_canvas.SetTextColor(m_options.Color(screen::kClockColor));
    m_canvas.TextOut(col * m_cellWidth, 0, text);
    update(QRect(col * m_cellWidth, 0, int(text.size()) * m_cellWidth, m_cellHeight));
}

void CTansuView::SetViewerWindow(QWidget *viewer) {
    m_viewerWindow = viewer;
    if (viewer)
        StopClock();
    else
        StartClock();
}

void CTansuView::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    if (m_pictureMode) InvalidateRect();
}

// ---------------------------------------------------------------- document update

void CTansuView::OnUpdate(int hint) {
    if (m_textMode) LeaveTextMode();
    m_cursor = m_top = 0;
    m_lastRow = m_pageLast = 0;
    m_tagCount = 0;
    m_textMode = false;
    m_showPath = false;
    m_headerRows = 4;
    if (!m_ready) {
        m_ready = true;
        StartClock();
    }
    m_archiveName = (hint != 0 || !m_doc) ? std::string() : m_doc->GetDisplayTitle();
    // Picture mode ends first, so that the list is laid out on the list's client area.
    if (m_pictureMode) LeavePictureMode();
    RecalcLayout(true);
    // Tags survive a sort: the shown count follows the catalogue.
    for (int i = 0; i < m_itemCount; ++i) m_tagCount += m_doc->IsTagged(i) ? 1 : 0;
    InvalidateRect();
}

// ---------------------------------------------------------------- painting

void CTansuView::InvalidateRect(const QRect &r, bool erase) {
    update(m_pending.Add(r, erase, m_canvas.Image().size()));
}

void CTansuView::PaintPending() {
    QRect clip;
    bool erase;
    if (!m_pending.Take(m_canvas.Image().size(), clip, erase)) return;
    m_canvas.SetClip(clip);
    if (erase) m_canvas.FillRect(clip, m_options.Color(screen::kBackGround));
    PrepareDC(m_canvas);
    OnDraw(m_canvas);
    m_canvas.ClearClip();
}

void CTansuView::paintEvent(QPaintEvent *e) {
    PaintPending();
    QPainter p(this);
    const QRect r = e->rect();
    p.drawImage(r, m_canvas.Image(), r);
}

void CTansuView::PrepareDC(platform::Canvas &dc) const {
    dc.SetFont(screen::ScreenFont(m_options));
    dc.SetBkColor(m_options.Color(screen::kBackGround));
    if (m_pictureMode)
        dc.SetTextColor(m_options.Color(screen::kTitleColor));
    else if (m_textMode)
        dc.SetTextColor(m_options.Color(screen::kViewText));
    else
        dc.SetTextColor(m_options.Color(screen::kTextColorNrm));
}

void CTansuView::OnDraw(platform::Canvas &dc) {
    if (m_ready && m_textMode) {
        DrawTextScreen(dc);
        return;
    }
    if (m_ready && m_pictureMode) PaintPicture(dc);
    if (!m_ready || m_pictureMode) return;
    dc.SetPen(m_options.Color(screen::kLineColor), 0);
    DrawScreenFrame(dc);
    const int count = m_doc ? m_doc->GetCount() : 0;
    if (count == 0) return;
    for (int i = 0; m_top + i < count && i <= m_pageLast; ++i) DrawEntryLine(dc, i, m_top + i);
}

void CTansuView::DrawScreenFrame(platform::Canvas &dc) {
    using namespace screen;
    const ScreenTexts &t = Texts(m_options.language);
    const int w = m_cellWidth, h = m_cellHeight;
    const QRect client = ClientRect();
    const int R = client.width() >= kScreenColumns * w ? client.width() : kScreenColumns * w;
    const int right = R - w / 2 + 1;
    const int T = client.height() / h;
    // A window too low for a list row below the panel gets no key guide, and its frame ends at
    // the panel's lower line, so that nothing is drawn over the panel.
    const bool keyGuide = T - 1 >= kFirstListRow;
    const int frameRows = std::max(T, kFirstListRow);
    dc.SetPen(m_options.Color(kLineColor), 0);
    dc.SetBrush(m_options.Color(kBackGround));
    auto box = [&](int l, int tp, int r, int b) {
        if (m_options.roundRect)
            dc.RoundRect(l, tp, r, b, w, w);
        else
            dc.Rectangle(l, tp, r, b);
    };
    if (!m_options.doubleLine) {
        box(w / 2, h / 2, right, frameRows * h - h / 2);
        dc.Line(w / 2, 7 * h / 2, right - 1, 7 * h / 2);
    } else {
        const int e = w / 6;
        box(w / 2 - e, h / 2 - e, right + e, frameRows * h - h / 2 + e);
        box(w / 2 + e, h / 2 + e, right - e, 7 * h / 2 - e);
        if (frameRows > kFirstListRow) box(w / 2 + e, 7 * h / 2 + e, right - e, frameRows * h - h / 2 - e);
    }

    const QColor fg = dc.TextColor();
    auto text = [&](int col, int row, const std::string &s, int color) {
        dc.SetTextColor(m_options.Color(color));
        dc.TextOut(col * w, row * h, s);
    };
    const bool pathDisplay =
        m_showPath && m_itemCount > 0 && m_cursor < m_itemCount && m_doc && m_doc->GetPathKind(m_cursor) != 0;
    text(kTitleColumn, 0, t.title, kTitleColor);
    text(3, 1, pathDisplay ? t.pathLabel : t.labels[0], kInfoTitle);
    if (!pathDisplay) text(kArchiverLabelColumn, 1, t.labels[1], kInfoTitle);
    for (std::size_t i = 0; i < kRow2LabelColumns.size(); ++i)
        text(kRow2LabelColumns[i], 2, t.labels[i + 2], kInfoTitle);
    const int keyRow = T - 1;
    if (keyGuide) {
        text(t.keyColumns[0] - 1, keyRow, " ", kInfoTitle);
        for (std::size_t i = 0; i < 7; ++i) {
            dc.SetBkColor(m_options.Color(kKeyGuidBG));
            text(t.keyColumns[i], keyRow, t.keyNames[i], kKeyGuidFG);
            dc.SetBkColor(m_options.Color(kBackGround));
            text(t.labelColumns[i], keyRow, t.keyLabels[i], kWindowText);
        }
    }
    if (pathDisplay) {
        text(kNameValueColumn, 1, ": " + PadCut(m_doc->GetDirectoryPart(m_cursor), 62), kInfoText);
    } else {
        text(kNameValueColumn, 1, ": " + PadCut(m_archiveName, 35), kInfoText);
        text(kArchiverColonColumn, 1, ":", kInfoText);
        text(kArchiverValueColumn, 1, m_doc ? m_doc->GetKindName() : "None", kInfoText);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, ":%4d", m_doc ? m_doc->GetCount() : 0);
    text(kCountValueColumn, 2, buf, kInfoText);
    std::snprintf(buf, sizeof buf, ":%4d", m_tagCount);
    text(kTagValueColumn, 2, buf, kInfoText);
    std::snprintf(buf, sizeof buf, ":%10ld", long(m_doc ? m_doc->GetArchiveSize() : 0));
    text(kSizeValueColumn, 2, buf, kInfoText);
    dc.SetTextColor(fg);
}

void CTansuView::DrawEntryLine(platform::Canvas &dc, int s, int index) {
    using namespace screen;
    if (!m_doc || index < 0 || index >= m_doc->GetCount()) return;
    const int w = m_cellWidth, h = m_cellHeight;
    int x0 = 0, row = 0;
    if (s <= m_lastRow) {
        row = m_headerRows + s;
    } else {
        x0 = kRightColumnOffset * w;
        row = m_headerRows + s - m_lastRow - 1;
    }
    const int y = row * h;
    const QColor normal = m_options.Color(kTextColorNrm);
    const QColor back = m_options.Color(kBackGround);
    dc.SetBkColor(back);
    switch (m_doc->GetPathKind(index)) {
    case 1: dc.SetTextColor(m_options.Color(kTextColorInc)); break;
    case 2: dc.SetTextColor(m_options.Color(kTextColorAbs)); break;
    default: dc.SetTextColor(normal); break;
    }
    const QColor lineColor = dc.TextColor();
    if (m_doc->IsTagged(index)) {
        dc.SetTextColor(m_options.Color(kTagMark));
        if (m_options.tagMarkType == 0)
            dc.TextOut(x0 + 2 * w, y, "*");
        else
            dc.DrawMonoBitmap(x0 + w, y, m_arrowBitmap);
        dc.SetTextColor(lineColor);
    } else {
        dc.TextOut(x0 + w, y, "  ");
    }
    const bool isCursor = index == m_cursor;
    if (isCursor) {
        dc.SetBkColor(lineColor);
        dc.SetTextColor(back);
    }
    dc.TextOut(x0 + 3 * w, y, m_doc->FormatLine(index, m_columns < 2 ? 1 : 0));
    dc.SetBkColor(back);
    dc.SetTextColor(normal);
}

void CTansuView::RedrawTagCount() {
    PaintPending();
    PrepareDC(m_canvas);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4d", m_tagCount);
    m_canvas.SetTextColor(m_options.Color(screen::kInfoText));
    m_canvas.TextOut(39 * m_cellWidth, 2 * m_cellHeight, buf);
    update(QRect(39 * m_cellWidth, 2 * m_cellHeight, 4 * m_cellWidth, m_cellHeight));
}

void CTansuView::InvalidateTagColumn() {
    const int width = (m_options.tagMarkType == 1 ? 2 : 1) * m_cellWidth;
    QRect strip(m_listRect.left(), m_listRect.top(), width, m_listRect.height());
    InvalidateRect(strip, false);
    if (m_columns >= 2) InvalidateRect(strip.translated(39 * m_cellWidth, 0), false);
    RedrawTagCount();
}

void CTansuView::InvertKeyRect(int i) {
    if (i < 0 || i >= 7) return;
    PaintPending();
    m_canvas.InvertRect(m_keyRects[std::size_t(i)]);
    update(m_keyRects[std::size_t(i)]);
}

bool CTansuView::IsKeyRectInverted(int i) const {
    if (i < 0 || i >= 7) return false;
    const QRect &r = m_keyRects[std::size_t(i)];
    if (r.isEmpty()) return false;
    // The pixel one inside the bottom-right corner against the one just outside it.
    return m_canvas.Pixel(r.right(), r.bottom()) != m_canvas.Pixel(r.right() + 1, r.bottom() + 1);
}

void CTansuView::EndPathDisplay() {
    if (!m_showPath) return;
    m_showPath = false;
    InvalidateRect(m_infoLineRect, false);
}

// ---------------------------------------------------------------- columns

void CTansuView::SetOneColumn() {
    EndPathDisplay();
    if (!CanActOnList()) return;
    if (m_columns < 2) {
        InvalidateRect(m_infoLineRect, false);
        return;
    }
    m_pageLast = m_lastRow;
    m_columns = 1;
    if (m_cursor - m_top > m_lastRow) m_top += m_lastRow + 1;
    UpdateScrollBars();
    InvalidateRect();
}

void CTansuView::SetTwoColumns() {
    EndPathDisplay();
    if (!CanActOnList()) return;
    if (m_columns >= 2) {
        InvalidateRect(m_infoLineRect, false);
        return;
    }
    m_columns = 2;
    m_pageLast = 2 * m_lastRow + 1;
    const int page = 2 * m_lastRow + 2;
    m_top = page > 0 ? page * (m_cursor / page) : 0;
    UpdateScrollBars();
    InvalidateRect();
}
