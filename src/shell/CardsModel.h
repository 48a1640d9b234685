// The table of the cards window: one row per card of the deck (CardRows, read from the engine as
// rows are shown) and a blank last row that adds a card, with the columns Word, meaning, synonym,
// difinition, antonym and ltime, and last the card's place in the due order (CardRows::duePosition),
// which is read only.
//
// Edits of a row are kept until the row is written, all its cells in one change: submit() writes
// (the view calls it when an editor closes with Enter, the window when the current row changes),
// revert() drops them. A write the deck refuses keeps the typed texts in their cells and marks the
// row with the message (rowError()), and the field it refuses (errorField()). Removing cards, and
// undoing and redoing a step of the history (every write of the model, and the steps the window
// records, such as an import), are writes too. After every write the cards are read again from the
// file, so the table shows what it holds.
//
//   CardsModel model(connection.engine(), "deck.mdb");
//   view.setModel(&model);
//   model.setSearch(u"کتاب"_s);
#pragma once

#include "CardRows.h"
#include "CardWriter.h"
#include "Refusal.h"

#include <QAbstractTableModel>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace varzelun::shell {

class CardsModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // The column of the due positions, after the fields.
    static constexpr int DuePositionColumn = static_cast<int>(CardFieldCount);

    // `engine` is the connection's engine the rows are read through and written through (CardWriter),
    // `path` the deck it has open. Throws as CardRows does.
    CardsModel(jet::Database& engine, const QString& path, QObject* parent = nullptr);
    ~CardsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Writes the row being edited; false (the row then shows why) when the deck refuses it.
    bool submit() override;
    // Drops the edits of the row being edited.
    void revert() override;

    QString path() const { return m_path; }
    int blankRow() const { return static_cast<int>(m_rows->size()); }
    bool isBlankRow(int row) const { return row == blankRow(); }
    // The row with unwritten edits, or -1.
    int editedRow() const { return m_editedRow; }
    int errorRow() const { return m_errorRow; }
    // The engine's message of the last refused write, and what the window says of it (in Persian,
    // naming the deck by its file name, the message as its detail).
    QString rowError() const { return m_error; }
    Refusal refusal() const { return m_refusal; }
    std::optional<std::int64_t> cardId(int row) const;
    std::optional<int> rowOf(std::int64_t id) const;
    std::size_t matches() const { return m_rows->size(); }
    std::size_t total() const { return m_rows->total(); }

    // Shows the cards that hold `text` (see CardRows::setFilter), after writing the edits being made;
    // does nothing when they are refused. sort() does the same.
    void setSearch(const QString& text);
    // Shows only the first `count` cards of the due order, or (nullopt) every card; as setSearch().
    void setDueLimit(std::optional<std::size_t> count);
    std::optional<std::size_t> dueLimit() const { return m_dueLimit; }
    // Shows only the cards whose words are repeated (deck::findRepeatedWords, found now), the cards of
    // one word next to each other, or (false) every card; as setSearch(). Throws as findRepeatedWords
    // does.
    void showRepeatedWords(bool on);
    bool showsRepeatedWords() const { return m_rows->grouped(); }
    // Removes the cards of `rows` (the blank row is left out) as one change; false when refused.
    bool removeCards(const std::vector<int>& rows);
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    // The names of the steps undo() and redo() would take; empty when none.
    QString undoName() const;
    QString redoName() const;
    // Undoes the last step; false when the deck refuses it (the step is then kept). A card of the
    // step that another program changed since refuses it with a message that says so.
    bool undo();
    // Does again the step undo() undid last; false when refused, as undo().
    bool redo();
    // Records a step written outside the model (an import), as the next to undo, and reads the deck
    // again. `name` is shown in the undo button's tool tip. False when the step is too large to be
    // kept (deck::CardHistory::MaxCards), and so cannot be undone.
    bool recordStep(const QString& name, std::vector<deck::CardDelta> cards);
    // Whether the last write of the model (or recordStep) can be undone.
    bool lastStepKept() const { return m_lastStepKept; }
    // The field of errorRow() that the deck refused, when the refusal was of one field.
    std::optional<CardField> errorField() const { return m_errorField; }
    // Reads the deck again, after writing the edits being made; does nothing when they are refused.
    void reload();
    // Whether reading a row found that the file changed since the cards were read.
    bool stale() const { return m_rows->stale(); }

signals:
    // The card `id` has these values now (as the file holds them) or no longer exists.
    void cardChanged(qint64 id);
    void cardRemoved(qint64 id);
    void cardRestored(qint64 id);
    // A write was refused with `message` (the engine's; refusal() says it for the user).
    void writeFailed(const QString& message);
    // The deck was read again (after a write, a search or a sort).
    void cardsRead();
    // Reading a row found that another program changed the file: the cards should be read again.
    void staleFound();
    // What undo() and redo() would do changed.
    void historyChanged();

private:
    CardField fieldOf(int column) const { return static_cast<CardField>(column); }
    // Runs a write; false, with the message kept for the row `row` and told, when it throws.
    template <typename Write> bool write(int row, Write&& body);
    void resetRows(const std::function<void()>& change);
    void clearEdit();
    void record(const QString& name, std::vector<deck::CardDelta> cards);
    // Undoes or redoes the next step; the signals tell the host what it did to each card.
    bool undoOrRedo(bool undoing);

    QString m_path;
    jet::Database& m_engine;
    std::unique_ptr<CardRows> m_rows;
    CardWriter m_writer;
    // The engine's file generation when the rows were read: a write that went on with another copy
    // of the deck at its path has every row read again.
    std::uint64_t m_generation = 0;
    int m_editedRow = -1;
    std::optional<std::int64_t> m_editedId;
    std::map<int, QString> m_edits; // column -> text of the edited row
    int m_errorRow = -1;
    QString m_error;
    Refusal m_refusal;
    std::optional<CardField> m_errorField;
    std::optional<std::size_t> m_dueLimit;
    deck::CardHistory m_history;
    bool m_lastStepKept = true;
    mutable bool m_staleTold = false;
};

} // namespace varzelun::shell
