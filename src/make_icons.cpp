// Writes the program's icon as PNG files of the desktop icon theme:
// <folder>/<n>x<n>/apps/quarnel.png for the usual sizes.
#include <QDir>
#include <QImage>
#include <cstdio>

#include "ui/AppIcon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quarnel_icons FOLDER\n", stderr);
        return 2;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder =
            QString::fromLocal8Bit(argv[1]) + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + QStringLiteral("/quarnel.png");
        if (!QDir().mkpath(folder) || !quarnel::AppIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "quarnel_icons: cannot write %s\n",
                         file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
