#include "TrayImages.h"

#include <QPainter>
#include <QPainterPath>

namespace varzelun::shell {

namespace {

const QColor Blue(0x1f, 0x5f, 0xa8);
const QColor Amber(0xf0, 0x9a, 0x1a);
const QColor Ink(0x7a, 0x10, 0x10);

// A rounded tile of `background` with a white card on it; the card carries a word line and two
// lines of explanation, as a page of the window does.
QPixmap cardPicture(int size, const QColor& background) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(0, 0, size, size), 3 * unit, 3 * unit);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(2.5 * unit, 3.5 * unit, 11 * unit, 9 * unit));
    painter.setBrush(Ink);
    painter.drawRect(QRectF(5 * unit, 5 * unit, 8 * unit, 2 * unit));
    painter.setBrush(background.darker(130));
    painter.drawRect(QRectF(4 * unit, 8.5 * unit, 9 * unit, 1 * unit));
    painter.drawRect(QRectF(7 * unit, 10.5 * unit, 6 * unit, 1 * unit));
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
