/*
 * Shows a deck's cards as a Qt table with a blank last row for a new card, and writes what is
 * typed there. Texts typed into a row gather in m_edits until submit passes them to the writer as
 * one change; a change that succeeds is recorded as a step that undo and redo can take. Rows are
 * read through m_rows and written through m_writer, both on the same engine. The edited and the
 * refused row are remembered by number, so sorting, searching and limiting submit first and then
 * change the rows inside resetRows.
 */
#include "CardsModel.h"

#include "Refusal.h"

#include "deck/RepeatedWords.h"

#include "jet/Error.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace varzelun::shell {

namespace {

// The column titles (in Persian, from the catalogue, as the review window names the same fields).
constexpr std::array<const char*, CardFieldCount> Titles = {
    QT_TRANSLATE_NOOP("varzelun::shell::CardsModel", "Word"),
    QT_TRANSLATE_NOOP("varzelun::shell::CardsModel", "Meaning"),
    QT_TRANSLATE_NOOP("varzelun::shell::CardsModel", "Synonym"),
    QT_TRANSLATE_NOOP("varzelun::shell::CardsModel", "Explanation"),
    QT_TRANSLATE_NOOP("varzelun::shell::CardsModel", "Sentences"),
    QT_TRANSLATE_NOOP("varzelun::shell::CardsModel", "Number")};

const QColor RefusedRow(0xF8, 0xD7, 0xDA);
// U+200E is invisible and goes into the displayed text only. The text for editing goes without it,
// so it does not get into an editor and from there into the deck.
constexpr QChar LeftToRightMark(0x200E);

// The length is passed along, so a text is not cut at a zero byte inside it.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A step of the history refused, with what the window says of it; what() is the engine's message.
class StepRefused : public Error {
public:
    StepRefused(const std::string& message, Refusal refusal) : Error(message), m_refusal(std::move(refusal)) {}
    const Refusal& refusal() const { return m_refusal; }

private:
    Refusal m_refusal;
};

} // namespace

// The model keeps a reference to the engine, so the engine must outlive it. The generation noted
// here is what submit compares with, to see whether a write went to another copy of the file than
// the rows came from.
CardsModel::CardsModel(jet::Database& engine, const QString& path, QObject* parent)
    : QAbstractTableModel(parent), m_path(path), m_engine(engine), m_rows(std::make_unique<CardRows>(engine)),
      m_writer(engine), m_generation(engine.fileGeneration()) {}

CardsModel::~CardsModel() = default;

// With 3 cards there are 4 rows: 0 to 2 are cards and 3 is the blank one. A valid parent gets 0,
// because the cells of a table have no children.
int CardsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows->size()) + 1;
}

int CardsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : DuePositionColumn + 1;
}

// The blank row has no ID, and neither has a negative row such as that of an invalid index; submit
// and removeCards tell cards from the blank row by this.
std::optional<std::int64_t> CardsModel::cardId(int row) const {
    if (row < 0 || row >= blankRow())
        return std::nullopt;
    return m_rows->id(static_cast<std::size_t>(row));
}

std::optional<int> CardsModel::rowOf(std::int64_t id) const {
    const auto row = m_rows->rowOf(id);
    return row ? std::optional<int>(static_cast<int>(*row)) : std::nullopt;
}

QVariant CardsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // Texts not yet written cover the stored ones. This comes before the check for the blank
        // row, so that a new card being typed shows too.
        if (row == m_editedRow) {
            if (auto edit = m_edits.find(index.column()); edit != m_edits.end())
                return edit->second;
        }
        // The blank row must return here: its number is one past the last card, so m_rows has
        // nothing at that place.
        if (isBlankRow(row))
            return QString();
        if (index.column() == DuePositionColumn) {
            // Places count from 1, so 0 stands for a card without one and shows as an empty cell.
            const std::size_t place = m_rows->duePosition(static_cast<std::size_t>(row));
            return place == 0 ? QString() : QString::number(place);
        }
        QString shown =
            fromUtf8(m_rows->texts(static_cast<std::size_t>(row))[static_cast<std::size_t>(index.column())]);
        // A number reads left to right in the right-to-left table too: "-3", not "3-".
        if (role == Qt::DisplayRole && fieldOf(index.column()) == CardField::Ltime && !shown.isEmpty())
            shown.prepend(LeftToRightMark);
        // Asked after the texts are read, so that a change noticed by that very read counts.
        // m_staleTold keeps the many cells of one painting from sending the signal again;
        // resetRows clears it.
        if (m_rows->stale() && !m_staleTold) {
            // Told from the event loop: the view is painting now.
            m_staleTold = true;
            // The cast is needed because data is const and the signal is not.
            QMetaObject::invokeMethod(const_cast<CardsModel*>(this), &CardsModel::staleFound, Qt::QueuedConnection);
        }
        return shown;
    }
    case Qt::BackgroundRole:
        return row == m_errorRow ? QVariant(QBrush(RefusedRow)) : QVariant();
    case Qt::ToolTipRole: {
        if (row != m_errorRow)
            return {};
        return QVariant(m_refusal.text + QStringLiteral("\n\n") + m_refusal.detail);
    }
    default:
        return {};
    }
}

QVariant CardsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == DuePositionColumn)
        return tr("Due position");
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == DuePositionColumn)
        return tr("The card's place in the order of the review: 1 is the next card shown");
    // Titles holds source texts that are only marked for translation; tr looks them up at each
    // call.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(CardFieldCount))
        return tr(Titles[static_cast<std::size_t>(section)]);
    // Row 0 is labelled 1, and the blank row gets a star.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return isBlankRow(section) ? QStringLiteral("*") : QString::number(section + 1);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// A field that the deck lacks can be selected but not edited, and so can the due position, which
// is worked out from the order of the cards. setData refuses by these same flags.
Qt::ItemFlags CardsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() < DuePositionColumn && m_rows->hasField(fieldOf(index.column())))
        result |= Qt::ItemIsEditable;
    return result;
}

// True means that the text is kept in m_edits, not that it is in the file: submit writes it.
bool CardsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    int row = index.row();
    const QString text = value.toString();
    if (row != m_editedRow) {
        // Edits of another row are written first, as leaving that row would. A new card moves the
        // rows, so the edited card is found again by its ID.
        const std::optional<std::int64_t> id = cardId(row);
        if (m_editedRow >= 0) {
            if (!submit())
                return false;
            // Without an ID the target was the blank row, which has moved down by one if submit
            // has just added a card: from row 3 to row 4, say.
            const std::optional<int> now = id ? rowOf(*id) : std::optional<int>(blankRow());
            // The card may no longer be among the rows after the submit, and then there is no cell
            // to edit.
            if (!now)
                return false;
            row = *now;
        }
        // A text equal to the stored one starts no edit, so opening and closing an editor causes
        // no write and no step in the history.
        if (text == this->index(row, index.column()).data(Qt::EditRole).toString())
            return true;
        m_editedRow = row;
        m_editedId = id;
        m_edits.clear();
    }
    // Once the row is being edited the text is kept even if it equals the stored one, so that
    // typing the old text again replaces an earlier edit of the cell.
    m_edits[index.column()] = text;
    emit dataChanged(this->index(row, index.column()), this->index(row, index.column()));
    return true;
}

// Runs `body` and turns an exception into the state of the refused row, which data shows as a
// colour and a tooltip. A row of -1 is for a write that belongs to no row: the failure is still
// kept and signalled, but no row is marked.
template <typename Write> bool CardsModel::write(int row, Write&& body) {
    try {
        body();
        if (m_errorRow >= 0) {
            // The number is saved and the state cleared before the signal, since the view asks
            // data for the row's colour again in answer to it.
            const int old = m_errorRow;
            m_errorRow = -1;
            m_error.clear();
            m_refusal = {};
            m_errorField.reset();
            if (old < rowCount())
                emit dataChanged(index(old, 0), index(old, columnCount() - 1));
        }
        return true;
    } catch (const std::exception& failure) {
        m_errorRow = row;
        m_error = QString::fromUtf8(failure.what());
        const auto* step = dynamic_cast<const StepRefused*>(&failure);
        // A refused step brings its own wording for the window; for other failures Refusal::of
        // makes it from the message.
        m_refusal = step != nullptr ? step->refusal() : Refusal::of(m_error, m_path);
        const auto* refused = dynamic_cast<const FieldRefused*>(&failure);
        m_errorField = refused != nullptr ? std::optional<CardField>(refused->field()) : std::nullopt;
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        // Sent last, so that a listener finds the refusal and its field already set.
        emit writeFailed(m_error);
        return false;
    }
}

// Changes that add, drop or move rows go through here: between the two reset calls Qt's views let
// go of their old indexes.
void CardsModel::resetRows(const std::function<void()>& change) {
    beginResetModel();
    // Noted before `change` runs, so that a generation that moves on meanwhile still differs in
    // submit, which then reads the rows again.
    m_generation = m_engine.fileGeneration();
    change();
    m_staleTold = false;
    endResetModel();
    emit cardsRead();
}

// Tells the view nothing; the callers do that, by a reset or by dataChanged.
void CardsModel::clearEdit() {
    m_editedRow = -1;
    m_editedId.reset();
    m_edits.clear();
}

// Writes the edited row as one change. With nothing to write it succeeds; on a refusal the edits
// stay, to be corrected or reverted.
bool CardsModel::submit() {
    if (m_editedRow < 0)
        return true;
    CardChange change;
    for (const auto& [column, text] : m_edits)
        change.emplace_back(fieldOf(column), text.toStdString());
    const int row = m_editedRow;
    if (!m_editedId) {
        deck::CardDelta delta;
        if (!write(row, [&] { delta = m_writer.add(change); }))
            return false;
        // Copied out because the delta is moved into the history below.
        const std::int64_t added = delta.id;
        QString word;
        for (const auto& [field, text] : change) {
            if (field == CardField::Word)
                word = fromUtf8(text);
        }
        record(tr("new card “%1”").arg(word), {std::move(delta)});
        // The new card stays in view even when it does not match the search, until the search changes.
        resetRows([&] {
            clearEdit();
            m_rows->keepShown(added);
            m_rows->reload();
        });
        // A new card is announced by the same signal as one that undo brings back.
        emit cardRestored(added);
        return true;
    }
    const std::int64_t id = *m_editedId;
    // Read while the edits still cover the stored texts, so a card whose word goes from "go" to
    // "went" gives a step named after "went".
    const QString word = index(row, 0).data(Qt::EditRole).toString();
    deck::CardDelta delta;
    if (!write(row, [&] { delta = m_writer.update(id, change); }))
        return false;
    record(tr("edit of “%1”").arg(word), {std::move(delta)});
    // Must come before dataChanged, or the view would be given the typed texts again instead of
    // those read from the file.
    clearEdit();
    m_rows->keepShown(id);
    if (m_engine.fileGeneration() != m_generation) {
        // The write went to another copy of the deck, now at its path: every row is read from it.
        resetRows([&] { m_rows->reload(); });
        emit cardChanged(id);
        return true;
    }
    // The card keeps its row and place in the file: only its texts are read again, so an editor
    // already open on another row stays as it is. A new due key or word moves cards in the due order.
    m_rows->forgetTexts();
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    if (std::any_of(change.begin(), change.end(),
                    [](const auto& edit) { return edit.first == CardField::Ltime || edit.first == CardField::Word; })) {
        m_rows->forgetDueOrder();
        emit dataChanged(index(0, DuePositionColumn), index(blankRow(), DuePositionColumn));
    }
    emit cardChanged(id);
    return true;
}

// Drops the edits without writing them. The message goes too if it is about this row; a refusal on
// another row stays.
void CardsModel::revert() {
    if (m_editedRow < 0)
        return;
    const int row = m_editedRow;
    clearEdit();
    if (m_errorRow == row) {
        m_errorRow = -1;
        m_error.clear();
        m_refusal = {};
        m_errorField.reset();
    }
    if (row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Qt passes a column of -1 for no sorting, which is ignored here.
void CardsModel::sort(int column, Qt::SortOrder order) {
    // Edits being made are written first; a refused row stays in place, with its message, unsorted.
    if (column < 0 || column > DuePositionColumn || !submit())
        return;
    resetRows([&] {
        clearEdit();
        if (column == DuePositionColumn)
            m_rows->sortByDuePosition(order == Qt::AscendingOrder);
        else
            m_rows->sortBy(fieldOf(column), order == Qt::AscendingOrder);
    });
}

void CardsModel::setDueLimit(std::optional<std::size_t> count) {
    if (!submit())
        return;
    // Set after the submit, so a refused edit leaves both the limit and the rows as they were.
    m_dueLimit = count;
    resetRows([&] {
        clearEdit();
        // The refused row is known by its number, which may belong to another card under the new
        // limit.
        m_errorRow = -1;
        m_rows->setDueLimit(count);
    });
}

void CardsModel::setSearch(const QString& text) {
    // The edit is written before the filter runs, so the search meets the new texts; if it is
    // refused, the old search stays.
    if (!submit())
        return;
    resetRows([&] {
        clearEdit();
        m_errorRow = -1;
        m_rows->setFilter(text.toStdString());
    });
}

void CardsModel::showRepeatedWords(bool on) {
    if (!submit())
        return;
    // No value means that the view by groups is off. With `on` and no repeated words the list is
    // present but empty, which is a different thing.
    std::optional<std::vector<std::vector<std::int64_t>>> groups;
    if (on) {
        groups.emplace();
        // Searched after the submit, so that a word just typed counts, and before the reset
        // begins, so that a failure here leaves the table alone.
        for (const deck::RepeatedGroup& group : deck::findRepeatedWords(m_engine)) {
            auto& ids = groups->emplace_back();
            for (const deck::RepeatedCard& card : group)
                ids.push_back(card.id);
        }
    }
    resetRows([&] {
        clearEdit();
        m_errorRow = -1;
        m_rows->setGroups(std::move(groups));
    });
}

bool CardsModel::removeCards(const std::vector<int>& rows) {
    std::vector<std::int64_t> ids;
    // Rows are turned into IDs first, since the numbers mean nothing once cards are gone. The
    // blank row, if selected, is passed over.
    for (const int row : rows) {
        if (const auto id = cardId(row))
            ids.push_back(*id);
    }
    if (ids.empty())
        return true;
    std::vector<deck::CardDelta> removed;
    // The cards go in one change, all or none, so one row, the first given, stands for a refusal
    // of them all.
    if (!write(rows.front(), [&] { removed = m_writer.remove(ids); }))
        return false;
    // The word is read before the reset, while the row still shows the removed card.
    const QString name = ids.size() == 1 ? tr("removal of “%1”").arg(index(rows.front(), 0).data().toString())
                                         : tr("removal of %n cards", nullptr, static_cast<int>(ids.size()));
    record(name, std::move(removed));
    resetRows([&] {
        clearEdit();
        m_rows->reload();
    });
    // Sent after the reset, so that a listener who asks the model finds the cards gone.
    for (const std::int64_t id : ids)
        emit cardRemoved(id);
    return true;
}

// historyChanged is sent whether or not the history kept the step.
void CardsModel::record(const QString& name, std::vector<deck::CardDelta> cards) {
    m_lastStepKept = m_history.record({name.toStdString(), std::move(cards)});
    emit historyChanged();
}

// Writes none of these cards itself: it records their deltas as a step and reads the rows again.
bool CardsModel::recordStep(const QString& name, std::vector<deck::CardDelta> cards) {
    record(name, std::move(cards));
    reload();
    return m_lastStepKept;
}

QString CardsModel::undoName() const {
    const deck::HistoryStep* step = m_history.nextUndo();
    return step != nullptr ? fromUtf8(step->name) : QString();
}

QString CardsModel::redoName() const {
    const deck::HistoryStep* step = m_history.nextRedo();
    return step != nullptr ? fromUtf8(step->name) : QString();
}

bool CardsModel::undo() {
    return undoOrRedo(true);
}

bool CardsModel::redo() {
    return undoOrRedo(false);
}

bool CardsModel::undoOrRedo(bool undoing) {
    // With nothing to undo or redo this counts as success, and no signal is sent.
    if (undoing ? !canUndo() : !canRedo())
        return true;
    // Taken before the step is done, because afterwards the history's next step is another one.
    const QString name = undoing ? undoName() : redoName();
    const deck::HistoryStep* step = nullptr;
    const bool done = write(-1, [&] {
        try {
            step = undoing ? &m_writer.undo(m_history) : &m_writer.redo(m_history);
        } catch (const deck::CardChangedSince& refusal) {
            // The card is named by its word, or by its ID when another program took it out.
            const QString card = refusal.word().empty() ? tr("with the ID %1").arg(refusal.id())
                                                        : tr("“%1”").arg(fromUtf8(refusal.word()));
            const QString why = undoing ? tr("The %1 is not undone: another program changed the card %2 in %3 since.")
                                        : tr("The %1 is not redone: another program changed the card %2 in %3 since.");
            const QString message = QString::fromUtf8(refusal.what());
            // Thrown on to write, which shows this wording while the error keeps the engine's own
            // message.
            throw StepRefused(refusal.what(),
                              {why.arg(name, card, Refusal::isolated(QFileInfo(m_path).fileName())), message});
        }
    });
    // Sent after a refusal too, so that the host looks at the history's state again.
    emit historyChanged();
    if (!done)
        return false;
    // The cards the step put back stay in view; the host hears of every card.
    std::vector<std::int64_t> changed;
    std::vector<std::int64_t> removed;
    std::vector<std::int64_t> restored;
    // A delta has no `before` for an added card and no `after` for a removed one, and undo reads
    // it backwards. Undoing a removal gives was = false and is = true, so the card is restored;
    // redoing it gives the opposite, so the card is removed.
    for (const deck::CardDelta& card : step->cards) {
        const bool was = undoing ? card.after.has_value() : card.before.has_value();
        const bool is = undoing ? card.before.has_value() : card.after.has_value();
        (was && is ? changed : was ? removed : restored).push_back(card.id);
    }
    resetRows([&] {
        // The cards to keep in view are named before the reload, which builds the rows anew.
        clearEdit();
        for (const std::int64_t id : restored)
            m_rows->keepShown(id);
        for (const std::int64_t id : changed)
            m_rows->keepShown(id);
        m_rows->reload();
    });
    for (const std::int64_t id : changed)
        emit cardChanged(id);
    for (const std::int64_t id : removed)
        emit cardRemoved(id);
    for (const std::int64_t id : restored)
        emit cardRestored(id);
    return true;
}

void CardsModel::reload() {
    // If the pending edit is refused the rows are not read again, so the typed texts and their
    // message stay in place.
    if (!submit())
        return;
    resetRows([&] {
        clearEdit();
        m_rows->reload();
    });
}

} // namespace varzelun::shell
