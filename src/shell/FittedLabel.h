// A label of the window that never cuts its text's glyphs off, whatever font draws it. Where the
// text fits the label as aligned, it is drawn exactly as a QLabel draws it. Otherwise, in this order:
// 1. if the glyphs are no taller and no wider than the label, the text moves inside it: centred
//    vertically by its glyphs, and sideways just as far as needed;
// 2. else the font shrinks a pixel at a time (down to MinimumFittedPixelSize) and step 1 repeats.
// The label keeps its position and size. Texts set at run time (the bound labels) are fitted when
// drawn. Only plain one- or few-line texts are supported: no rich text, pictures or word wrap.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPoint>

namespace varzelun::shell {

class FittedLabel : public QLabel {
    Q_OBJECT

public:
    explicit FittedLabel(QWidget* parent = nullptr);

    // The font the text is drawn in, and how far it is moved from where the label's alignment puts it.
    QFont drawnFont() const;
    QPoint textOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Placement {
        QFont font;
        QPoint offset;
    };
    int drawFlags() const;
    const Placement& placement() const;
    Placement place() const;

    // What the placement was worked out for; any change works it out again.
    mutable QString m_placedText;
    mutable QFont m_placedFont;
    mutable QRect m_placedBox;
    mutable int m_placedFlags = -1;
    mutable Placement m_placement;
};

} // namespace varzelun::shell
