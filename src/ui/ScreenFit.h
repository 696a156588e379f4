#pragma once
// Windows that fit the screen they open on, whatever the font size.
class QWidget;
class QSize;

namespace quarnel {

// Resizes a top-level window to `wanted` (its current size when empty), grown to its layout's
// minimum and shrunk to the available area of its screen, and moves it fully onto that area.
void FitToScreen(QWidget* window);
void FitToScreen(QWidget* window, const QSize& wanted);

}  // namespace quarnel
