// A read-only memo of the window: flat (a one-pixel line around it), with a vertical scroll bar on
// the left, its text aligned to the right, a few pixels in from either side. Like the memos of the
// class library it keeps Enter and Esc for itself, so neither presses a button of the page while a
// memo has the focus; Tab moves the focus on.
#pragma once

#include <QPlainTextEdit>

namespace varzelun::shell {

class MemoBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MemoBox(QWidget* parent = nullptr);

    // Pixels between the text and the memo's line on the right, and the scroll bar on the left.
    static constexpr int TextMargin = 3;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace varzelun::shell
