// The viewer window's text surface: copies the back buffer to the screen and hands its input
// to the window.
#pragma once
#include <QWidget>

class COutView;

class ViewerSurface : public QWidget {
public:
    ViewerSurface(COutView *view, QWidget *parent);
    // Sizes the back buffer to the surface.
    void ResizeCanvas();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a viewer key

private:
    COutView *m_view;
};
