#include "TrayImages.h"

#include <QPainter>
#include <QPainterPath>

namespace varzelun::shell {

namespace {

// The picture of the program's icon file (desktop/varzelun.svg) on a 16-unit grid: a rounded tile
// with a dark outline, which sets it off a light panel, and a white card, which stands out on a dark
// one. The card carries a word line and two lines of explanation, as a page of the window does.
struct Tile {
    QColor fill;
    QColor outline;
    QColor lines;
};
const Tile Blue{QColor(0x1f, 0x5f, 0xa8), QColor(0x0f, 0x2f, 0x54), QColor(0x18, 0x4c, 0x86)};
const Tile Amber{QColor(0xd0, 0x6a, 0x00), QColor(0x5a, 0x2e, 0x00), QColor(0x8a, 0x45, 0x00)};
const QColor Ink(0x7a, 0x10, 0x10);

QPixmap cardPicture(int size, const Tile& tile) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(QPen(tile.outline, 1));
    painter.setBrush(tile.fill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(2.5, 3.5, 11, 9));
    painter.setBrush(Ink);
    painter.drawRect(QRectF(5, 5, 8, 2));
    painter.setBrush(tile.lines);
    painter.drawRect(QRectF(4, 8.5, 9, 1));
    painter.drawRect(QRectF(7, 10.5, 6, 1));
    return picture;
}

QPixmap glyph(const QColor& colour, const QPainterPath& path) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    return picture;
}

} // namespace

QIcon okGlyph() {
    QPainterPath tick;
    tick.moveTo(3, 8.5);
    tick.lineTo(6.5, 12);
    tick.lineTo(13, 4);
    return QIcon(glyph(QColor(0x1e, 0x8c, 0x2e), tick));
}

QIcon cancelGlyph() {
    QPainterPath cross;
    cross.moveTo(4, 4);
    cross.lineTo(12, 12);
    cross.moveTo(12, 4);
    cross.lineTo(4, 12);
    return QIcon(glyph(QColor(0xc4, 0x1e, 0x1e), cross));
}

QList<QPixmap> trayImageList() {
    return {cardPicture(16, Blue), cardPicture(16, Amber)};
}

QIcon windowIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(cardPicture(size, Blue));
    return icon;
}

} // namespace varzelun::shell
