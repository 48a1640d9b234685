#include "MemoBox.h"

#include <QKeyEvent>
#include <QTextOption>

namespace varzelun::shell {

MemoBox::MemoBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Flat: a one-pixel line in the palette's dark shade, so a white memo stands out on a white page.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Dark));
    setPalette(colours);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap at the memo's width (anywhere in a word too long for it), so nothing needs a
    // horizontal scroll bar; without a margin, Qt would show one for a line that fills the width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setLayoutDirection(Qt::RightToLeft);
    QTextOption option = document()->defaultTextOption();
    // Each paragraph reads in the direction of its own text, so an English sentence keeps its full
    // stop at its end; all of them are aligned to the right edge.
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    document()->setDefaultTextOption(option);
    // Two lines fit the lowest memos (38 pixels) in fonts with a line of up to 18 pixels: no margin
    // above and below the text. Beside it a few pixels, so that it does not touch the line or the
    // scroll bar; the memo paints them in the text's background.
    document()->setDocumentMargin(0);
    setViewportMargins(TextMargin, 0, TextMargin, 0);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void MemoBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

} // namespace varzelun::shell
