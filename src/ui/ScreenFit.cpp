/*
 * Sizes a top-level window within the available area of its screen and moves it fully onto that
 * area. The size is grown to the layout's minimum and capped by the area less a margin and a
 * title-bar height; the window is then shifted left or up where it overhangs.
 */
#include "ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace quarnel {

namespace {

QScreen* ScreenOf(QWidget* window) {
    if (QScreen* screen = window->screen()) return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace

void FitToScreen(QWidget* window) {
    FitToScreen(window, window->size());
}

void FitToScreen(QWidget* window, const QSize& wanted) {
    QScreen* screen = ScreenOf(window);
    QSize size = wanted.isEmpty() ? window->size() : wanted;
    size = size.expandedTo(window->minimumSizeHint());
    if (screen == nullptr) {
        window->resize(size);
        return;
    }
    const QRect area = screen->availableGeometry();
    // The frame of the window manager takes some room around the client area.
    const int frame = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // Never below 200 by 150. Example: an available area of 1920 by 1040 with a 30-pixel title bar
    // leaves 1904 by 994.
    const QSize room(std::max(200, area.width() - 16), std::max(150, area.height() - frame - 16));
    size = size.boundedTo(room);
    window->resize(size);
    QRect geometry = window->frameGeometry();
    // The frame of a hidden window may not yet show the resize, so the new size is used for
    // placement.
    if (!window->isVisible()) geometry.setSize(size);
    int x = geometry.x(), y = geometry.y();
    if (geometry.right() > area.right()) x = area.right() - geometry.width() + 1;
    if (geometry.bottom() > area.bottom()) y = area.bottom() - geometry.height() + 1;
    x = std::max(x, area.left());
    y = std::max(y, area.top());
    if (x != geometry.x() || y != geometry.y()) window->move(x, y);
}

}  // namespace quarnel
