// Keeping a control's text whole whatever font the desktop supplies. The window is laid out in
// pixels for Tahoma; another font may draw the same text taller or wider, and the control then cuts
// glyphs off. These helpers measure where a text's glyphs really land and shrink the font of a
// button or check box until they lie inside the space its style gives the text. (Labels centre
// their text first; see FittedLabel.)
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QAbstractButton;

namespace varzelun::shell {

// The smallest pixel size a text is shrunk to; below it, letters stop being readable.
constexpr int MinimumFittedPixelSize = 8;

// The pixels that `text` covers when QPainter::drawText draws it into `box` with `flags` in `font`
// and `direction`, without clipping to `box` (QPainter and the styles clip there unless told not to). Empty for a text
// that draws nothing.
QRect textInk(const QFont& font, Qt::LayoutDirection direction, const QRect& box, int flags, const QString& text);

// Shrinks the font of `button` (a push button or check box) pixel by pixel until its text's glyphs
// lie inside the text area of its style, down to MinimumFittedPixelSize. Leaves the font alone when
// the text fits as it is. Call again after changing the button's text, font or size.
void fitButtonText(QAbstractButton* button);

} // namespace varzelun::shell
