#include "MemoBox.h"

#include <QKeyEvent>
#include <QTextOption>

namespace varzelun::shell {

MemoBox::MemoBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    setLayoutDirection(Qt::RightToLeft);
    QTextOption option = document()->defaultTextOption();
    // Each paragraph reads in the direction of its own text, so an English sentence keeps its full
    // stop at its end; all of them are aligned to the right edge.
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    document()->setDefaultTextOption(option);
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
