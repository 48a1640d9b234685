/*
 * Paints the label's text with a font and an offset chosen so that its glyphs stay inside the
 * contents rectangle where possible. The painting and both public getters go through placement(),
 * which calls place() again only when the flags, rectangle, text or font differ from those of the
 * last run. Measuring and painting both use drawFlags(), so the measured position matches the
 * drawn one.
 */
#include "FittedLabel.h"

#include "TextFit.h"

#include <QFontInfo>
#include <QPainter>
#include <QStyle>

namespace varzelun::shell {

FittedLabel::FittedLabel(QWidget* parent) : QLabel(parent) {}

QFont FittedLabel::drawnFont() const {
    return placement().font;
}

QPoint FittedLabel::textOffset() const {
    return placement().offset;
}

// As QLabel draws plain text: aligned as the label is, and read in the direction of the text itself.
int FittedLabel::drawFlags() const {
    return static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) |
           (text().isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
}

const FittedLabel::Placement& FittedLabel::placement() const {
    const int flags = drawFlags();
    // m_placedFlags starts at -1 so that the first call computes a placement. Anything new that
    // place() depends on must be compared and stored here too, or a stale result is drawn.
    if (m_placedFlags != flags || m_placedBox != contentsRect() || m_placedText != text() || m_placedFont != font()) {
        m_placedFlags = flags;
        m_placedBox = contentsRect();
        m_placedText = text();
        m_placedFont = font();
        m_placement = place();
    }
    return m_placement;
}

FittedLabel::Placement FittedLabel::place() const {
    const QRect box = contentsRect();
    const int flags = drawFlags();
    QFont font = this->font();
    // A font set in points reports a pixel size of -1, so the resolved size is asked for instead.
    int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (;;) {
        font.setPixelSize(size);
        const QRect ink = textInk(font, layoutDirection(), box, flags, text());
        if (ink.isNull() || box.contains(ink))
            return {font, {}};
        if (ink.height() <= box.height() && ink.width() <= box.width()) {
            QPoint offset;
            // With a box of top 0 and height 20, and ink of top -3 and height 18, the offset is 0
            // + 1 + 3 = 4, which puts the ink on rows 1 to 18.
            if (ink.top() < box.top() || ink.bottom() > box.bottom())
                offset.setY(box.top() + (box.height() - ink.height()) / 2 - ink.top());
            if (ink.left() < box.left())
                offset.setX(box.left() - ink.left());
            else if (ink.right() > box.right())
                offset.setX(box.right() - ink.right());
            return {font, offset};
        }
        // Ends the loop: at the smallest size the text is drawn where the alignment puts it, even
        // if it does not fit.
        if (size <= MinimumFittedPixelSize)
            return {font, {}};
        --size;
    }
}

void FittedLabel::paintEvent(QPaintEvent*) {
    const Placement& where = placement();
    QPainter painter(this);
    painter.setFont(where.font);
    // The text is placed relative to the label's box; moved, it must not be clipped to the moved box.
    int flags = drawFlags();
    if (!where.offset.isNull())
        flags |= Qt::TextDontClip;
    style()->drawItemText(&painter, contentsRect().translated(where.offset), flags, palette(), isEnabled(), text(),
                          foregroundRole());
}

} // namespace varzelun::shell
