#pragma once
// The program's icon, painted from one design at every size (no image plugin needed): the
// window icon, and the PNG files that the installation puts into the desktop's icon theme.
#include <QIcon>
#include <QImage>

namespace quarnel {

// The icon at `size` x `size` pixels.
QImage AppIconImage(int size);
// The icon at the sizes a desktop asks for (16 to 256 pixels).
QIcon AppIcon();

}  // namespace quarnel
