// Undo and redo of a card editor's changes (CardHistory.h).
#include "deck/CardHistory.h"

#include "deck/Quoted.h"

namespace varzelun::deck {

namespace {

// Null means either that the card does not exist on this side or that the step did not touch the
// column. The pointer leads into `columns`, so it lives no longer than the delta.
const jet::Value* valueOf(const std::optional<CardColumns>& columns, std::size_t column) {
    if (columns) {
        for (const auto& [at, value] : *columns) {
            if (at == column) {
                return &value;
            }
        }
    }
    return nullptr;
}

// The card's word for a message: as the file holds it, else as the book's scan or the step saw it.
std::string wordOf(jet::Database::Change& change, DeckBook& book, std::optional<jet::RowLocation> where,
                   const CardDelta& delta) {
    if (where) {
        return change.read(book.table(), *where, book.wordColumn()).displayText();
    }
    if (const BookRow* row = book.findId(delta.id); row != nullptr && !row->word.empty()) {
        return row->word;
    }
    // A removed card has no `after` side, so its word comes from `before`.
    for (const auto* side : {&delta.after, &delta.before}) {
        if (const jet::Value* word = valueOf(*side, book.wordColumn())) {
            return word->displayText();
        }
    }
    return {};
}

} // namespace

// The base class is initialised first, so the message is built from `word` before the member takes
// it over by move.
CardChangedSince::CardChangedSince(const std::string& path, std::int64_t id, std::string word)
    : Error(path + ": the card " + singleQuoted(word) + " (ID " + std::to_string(id) +
            ") was changed by another program since; nothing was written"),
      m_id(id), m_word(std::move(word)) {}

// Runs in three passes over the cards: check, trade unique keys, write. A throw in an earlier pass
// comes before the first write, and the commit is the last statement.
void applyStep(DeckBook& book, const std::vector<CardDelta>& cards, StepDirection direction) {
    const bool undo = direction == StepDirection::Undo;
    const jet::Table& table = book.table();
    struct Place {
        const BookRow* row = nullptr;
        std::optional<jet::RowLocation> where;
    };
    // Runs parallel to `cards`. `where` is set only when `row` is, so later passes may dereference
    // `row` once they have tested `where`.
    std::vector<Place> places(cards.size());
    auto change = book.database().begin();

    // 1. Every card holds what the step left, read under the writer's lock: one that does not
    //    refuses the step before anything is staged.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const CardDelta& delta = cards[i];
        // The state the file must be in now: undo starts from what the step left, redo from what
        // it found.
        const auto& from = undo ? delta.after : delta.before;
        Place& place = places[i];
        place.row = book.findId(delta.id);
        if (place.row != nullptr) {
            place.where = change.find(table, place.row->where, book.idColumn(), jet::Value::ofInteger(delta.id));
        }
        // Presence has to agree as well as values: undoing an insertion needs the card in the
        // file, undoing a removal needs it absent. Past this check, a set `from` guarantees a set
        // `where`.
        if (from.has_value() != place.where.has_value()) {
            throw CardChangedSince(book.path(), delta.id, wordOf(change, book, place.where, delta));
        }
        if (from) {
            // Just the recorded columns are compared, so another program's change to a different
            // column of the card does not refuse the step.
            for (const auto& [column, value] : *from) {
                if (change.read(table, *place.where, column) != value) {
                    throw CardChangedSince(book.path(), delta.id, wordOf(change, book, place.where, delta));
                }
            }
        }
    }

    // 2. The unique indexes: the keys the cards hold now are let go, then the keys they will hold
    //    claimed, so that cards of one step may trade keys.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (places[i].where) {
            book.releaseUniqueKeys(*places[i].row);
        }
    }
    std::vector<std::vector<jet::Value>> rows(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& to = undo ? cards[i].before : cards[i].after;
        if (!to) {
            continue;
        }
        // A card in the file starts from the values the book holds for it, a card to be inserted
        // from a blank row as wide as the table; the step's columns are then laid over either.
        rows[i] = places[i].where ? book.indexedRow(*places[i].row) : std::vector<jet::Value>(table.columns.size());
        for (const auto& [column, value] : *to) {
            rows[i][column] = value;
        }
        book.claimUniqueKeys(rows[i], cards[i].id);
    }

    // 3. The writes, committed as one change.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& to = undo ? cards[i].before : cards[i].after;
        const auto& where = places[i].where;
        // Both sides present means an update of the recorded columns, just `where` a removal, just
        // `to` an insertion of the full row built above.
        if (where && to) {
            for (const auto& [column, value] : *to) {
                change.update(table, *where, column, value);
            }
        } else if (where) {
            change.remove(table, *where);
        } else if (to) {
            static_cast<void>(change.insert(table, rows[i]));
        }
    }
    change.commit();
}

bool CardHistory::record(HistoryStep step) {
    // A new step makes the undone ones unreachable, and this happens even when the step itself
    // turns out too large to keep.
    m_redo.clear();
    if (step.cards.size() > MaxCards) {
        return false;
    }
    m_undo.push_back(std::move(step));
    // Drops the oldest steps first. The new step has at most MaxCards cards by itself, so the card
    // limit can be met without dropping it.
    while (m_undo.size() > MaxSteps || cards() > MaxCards) {
        m_undo.erase(m_undo.begin());
    }
    return true;
}

std::size_t CardHistory::cards() const {
    std::size_t count = 0;
    for (const auto& step : m_undo) {
        count += step.cards.size();
    }
    return count;
}

const HistoryStep& CardHistory::undo(DeckBook& book) {
    if (m_undo.empty()) {
        throw InternalError("nothing to undo");
    }
    // Applied before the stacks change: if it throws, the step stays on top of the undo stack. The
    // returned reference points into the redo stack and holds until that stack changes.
    applyStep(book, m_undo.back().cards, StepDirection::Undo);
    m_redo.push_back(std::move(m_undo.back()));
    m_undo.pop_back();
    return m_redo.back();
}

const HistoryStep& CardHistory::redo(DeckBook& book) {
    if (m_redo.empty()) {
        throw InternalError("nothing to redo");
    }
    applyStep(book, m_redo.back().cards, StepDirection::Redo);
    // No trimming is needed here: record() empties the redo stack, so the steps on both stacks
    // together were within the limits already.
    m_undo.push_back(std::move(m_redo.back()));
    m_redo.pop_back();
    return m_undo.back();
}

void CardHistory::clear() {
    m_undo.clear();
    m_redo.clear();
}

} // namespace varzelun::deck
