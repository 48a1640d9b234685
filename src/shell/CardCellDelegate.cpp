/*
 * Picks a layout direction from a text's first directional letter and applies it to a cell's
 * painting and to its editor. Both overrides let the base class work first and change its result
 * only for a left-to-right text.
 */
#include "CardCellDelegate.h"

namespace varzelun::shell {

Qt::LayoutDirection textDirection(const QString& text) {
    for (const QChar c : text) {
        // Digits and signs are passed over: "3 apples" reads left to right by its "a".
        if (!c.isLetter())
            continue;
        switch (c.direction()) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return Qt::RightToLeft;
}

void CardCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The base class has just filled in the text tested here.
    if (option->direction == Qt::RightToLeft && textDirection(option->text) == Qt::LeftToRight)
        option->direction = Qt::LeftToRight;
}

QWidget* CardCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor != nullptr && textDirection(index.data(Qt::EditRole).toString()) == Qt::LeftToRight)
        editor->setLayoutDirection(Qt::LeftToRight);
    return editor;
}

} // namespace varzelun::shell
