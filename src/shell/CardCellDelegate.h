// How a cell of the cards table is drawn: as the view draws it, except that a text whose first letter
// is a left-to-right one (an English explanation or sentence) is laid out left to right within the
// right-to-left table, so that it starts at the cell's left and a text too long for its cell is cut at
// its end, the elision mark after the words it keeps. Persian texts, numbers and empty cells stay as
// the table lays them out. The editor of such a text starts left to right as well.
//
//   table->setItemDelegate(new CardCellDelegate(table));
#pragma once

#include <QStyledItemDelegate>

namespace varzelun::shell {

// The direction `text` reads in by its first letter of a strong direction: left to right for a Latin
// letter, right to left for an Arabic or Hebrew one and for a text without letters.
Qt::LayoutDirection textDirection(const QString& text);

class CardCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace varzelun::shell
