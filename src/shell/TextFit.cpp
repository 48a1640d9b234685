#include "TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace varzelun::shell {

namespace {

// The area the style draws a button's text in, and how it aligns it there. Push buttons centre the
// text beside the icon; check boxes draw it beside the indicator, vertically centred.
struct TextArea {
    QRect box;
    int flags = 0;
};

TextArea textArea(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QStyle* style = button->style();
    if (qobject_cast<const QCheckBox*>(button) != nullptr) {
        return {style->subElementRect(QStyle::SE_CheckBoxContents, &option, button),
                static_cast<int>(Qt::AlignVCenter | Qt::AlignLeading)};
    }
    if (const auto* push = qobject_cast<const QPushButton*>(button); push != nullptr && push->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    QRect box = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    if (!option.icon.isNull()) {
        // The icon and the text share the width; the icon takes its size and a small gap.
        box.setWidth(box.width() - option.iconSize.width() - 4);
    }
    return {box, static_cast<int>(Qt::AlignCenter)};
}

int pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

QRect textInk(const QFont& font, Qt::LayoutDirection direction, const QRect& box, int flags, const QString& text) {
    if (text.trimmed().isEmpty())
        return {};
    // A canvas around `box` with room for a text that overflows it on any side.
    const QFontMetrics metrics(font);
    const QRect needed = metrics.boundingRect(box, flags, text) | box;
    const int margin = metrics.height() + metrics.maxWidth();
    const QRect canvas = needed.adjusted(-margin, -margin, margin, margin);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.setLayoutDirection(direction);
        painter.translate(-canvas.topLeft());
        painter.drawText(box, flags | Qt::TextDontClip, text);
    }
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(canvas.topLeft());
}

void fitButtonText(QAbstractButton* button) {
    const TextArea area = textArea(button);
    QFont font = button->font();
    int size = pixelSizeOf(font);
    for (;;) {
        font.setPixelSize(size);
        const QRect ink = textInk(font, button->layoutDirection(), area.box, area.flags, button->text());
        if (ink.isNull() || area.box.contains(ink) || size <= MinimumFittedPixelSize)
            break;
        --size;
    }
    if (size != pixelSizeOf(button->font()))
        button->setFont(font);
}

} // namespace varzelun::shell
