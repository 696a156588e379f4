/*
 * Paints the program icon with QPainter onto a transparent image of any square size. Every shape
 * is given on a 64-unit grid that is scaled to the requested size. The shapes are a blue rounded
 * tile, a white document with three text lines, a yellow arrow and a pale database cylinder.
 * AppIcon renders the design at seven sizes and collects the results into one QIcon.
 */
#include "ui/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quarnel {

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Filling with transparent keeps the corners outside the rounded tile see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The design is drawn on a 64 x 64 grid.
    p.scale(size / 64.0, size / 64.0);

    // Rounded tile.
    QLinearGradient tile(0, 0, 0, 64);
    // The gradient runs top to bottom over the full 64-unit height, from the lighter blue to the
    // darker one.
    tile.setColorAt(0, QColor(0x2f, 0x7d, 0xd1));
    tile.setColorAt(1, QColor(0x1b, 0x4f, 0x9c));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    // The 2-unit inset leaves a margin, which is a quarter pixel per side at 16 px.
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // A document with its lines (upper left): the source.
    p.setBrush(QColor(0xff, 0xff, 0xff));
    QPainterPath doc;
    doc.moveTo(9, 8);
    doc.lineTo(25, 8);
    doc.lineTo(31, 14);
    doc.lineTo(31, 36);
    doc.lineTo(9, 36);
    doc.closeSubpath();
    p.drawPath(doc);
    p.setPen(QPen(QColor(0x1b, 0x4f, 0x9c), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Three text lines at y 17, 23 and 29 sit inside the document, which spans y 8 to 36.
    for (int y : {17, 23, 29}) p.drawLine(QPointF(13, y), QPointF(27, y));

    // The arrow from the document to the database.
    p.setPen(QPen(QColor(0xff, 0xd2, 0x4a), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;
    arrow.moveTo(22, 42);
    // The curve starts below the document and bends right to (34, 52), where the arrowhead's
    // triangle (x 33 to 40) covers its end.
    arrow.quadTo(24, 52, 34, 52);
    p.drawPath(arrow);
    p.setBrush(QColor(0xff, 0xd2, 0x4a));
    p.setPen(Qt::NoPen);
    QPolygonF head;
    head << QPointF(33, 46) << QPointF(40, 52) << QPointF(33, 58);
    p.drawPolygon(head);

    // A database cylinder (lower right): the target.
    const QColor body(0xe8, 0xf1, 0xfb);
    const QColor rim(0xb9, 0xd3, 0xf0);
    p.setBrush(body);
    // The rectangle (y 24 to 50) and the bottom ellipse (y 44 to 56) form the body; the rim
    // ellipse is drawn last so it lies over the top edge.
    p.drawRect(QRectF(38, 24, 20, 26));
    p.drawEllipse(QRectF(38, 44, 20, 12));
    p.setBrush(rim);
    p.drawEllipse(QRectF(38, 19, 20, 11));
    p.setPen(QPen(QColor(0x1b, 0x4f, 0x9c), 1.6));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: a start of 180° and a span of 180° give the lower half
    // of each ellipse, which draws the band lines.
    p.drawArc(QRectF(38, 28, 20, 11), 180 * 16, 180 * 16);
    p.drawArc(QRectF(38, 36, 20, 11), 180 * 16, 180 * 16);
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

}  // namespace quarnel
