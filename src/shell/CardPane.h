// The card pane beside the cards table: the current card's word and its texts in full, each in an
// editor of several lines that reads in the direction of its text, and its due key. The pane edits
// the model's row as the table's cells do: what is typed becomes the row's edits at once (shown in
// the table too), and the row is written as one change with Ctrl+Enter or when the current card
// changes (the window's leaving of a row); Escape drops the edits. A refusal marks the field it
// refuses, with its message, as the table marks the row. With several cards selected it says how
// many and edits nothing.
//
//   CardPane pane;
//   pane.setModel(model);
//   pane.showRow(table->currentIndex().row());      // or pane.showSelection(3)
//   connect(&pane, &CardPane::commitRequested, ...);
#pragma once

#include "CardRows.h"

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace varzelun::shell {

class CardsModel;

class CardPane final : public QWidget {
    Q_OBJECT

public:
    explicit CardPane(QWidget* parent = nullptr);

    // The model whose rows the pane shows and edits; nullptr: none.
    void setModel(CardsModel* model);
    // Shows the card of `row` (the blank row: a new card); -1 shows none.
    void showRow(int row);
    // Shows that `count` cards are selected, and edits none.
    void showSelection(int count);
    int row() const { return m_row; }
    // Shows the row's texts as the model has them now, with a refusal marked, leaving an editor
    // that already holds its text as it is (the cursor stays where the user is typing).
    void refresh();

    QStackedWidget* pages; // the card's editors, or the count of the cards selected
    QLabel* selection;     // "3 cards selected"
    QLabel* heading;       // "New card" above the blank row's editors
    // Word, meaning, synonym, difinition, antonym.
    std::array<QPlainTextEdit*, CardFieldCount - 1> texts{};
    QLineEdit* dueKey;
    QLabel* message; // the refusal

signals:
    // Ctrl+Enter in an editor: the card is to be written.
    void commitRequested();
    // Escape in an editor: the edits are to be dropped.
    void dropRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The editor of field number `field` (CardField's order).
    QWidget* editor(std::size_t field) const;
    void edited(CardField field, const QString& text);
    void markRefusal();

    std::array<QLabel*, CardFieldCount> m_labels{};
    CardsModel* m_model = nullptr;
    int m_row = -1;
    bool m_filling = false;                                // the editors are being filled from the model, not typed in
    std::array<bool, CardFieldCount - 1> m_windowsLines{}; // by text: its lines end in "\r\n"
};

} // namespace varzelun::shell
