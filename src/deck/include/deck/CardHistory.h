// Undo and redo of the changes a card editor makes to a deck. A step is what one change did to each
// card it touched: the card's values before and after, of the columns the change wrote, or the whole
// row of a card the change added or removed. Undoing a step writes the values before, redoing it the
// values after, each as one change of the book, and only while every card of the step still holds
// what the step left: a card that another program changed, removed or put back meanwhile refuses
// the whole step (CardChangedSince), and nothing is written.
//
//   CardHistory history;
//   history.record({"Edit of abandon", {{7, CardColumns{{meaning, before}}, CardColumns{{meaning, after}}}}});
//   DeckBook book("deck.mdb");
//   const HistoryStep& undone = history.undo(book);   // its cards as they were; redo() puts them back
//
// The values of a step are compared with the file's as Value::operator== compares them, so a step
// records them as a read of the file gives them (Change::read after the write).
#pragma once

#include "deck/DeckBook.h"

#include "jet/Error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varzelun::deck {

// Values of some columns of a card: column (an index into book's columns) and value.
using CardColumns = std::vector<std::pair<std::size_t, jet::Value>>;

// What one change did to one card. nullopt: no card had the ID (before: the change added it;
// after: the change removed it). A card added or removed is its whole row, every column.
struct CardDelta {
    std::int64_t id = 0;
    std::optional<CardColumns> before;
    std::optional<CardColumns> after;
};

struct HistoryStep {
    std::string name; // as the editor shows it in its buttons' tool tips
    std::vector<CardDelta> cards;
};

// A step was refused because card `id` no longer holds what the step left (or, when the step had
// removed it, is in the deck again). The message names the file and the card:
// "deck.mdb: the card 'abandon' (ID 7) was changed by another program since; nothing was written".
class CardChangedSince : public Error {
public:
    CardChangedSince(const std::string& path, std::int64_t id, std::string word);
    std::int64_t id() const { return m_id; }
    const std::string& word() const { return m_word; }

private:
    std::int64_t m_id;
    std::string m_word;
};

enum class StepDirection { Undo, Redo };

// Writes every card of `cards` as it was before (Undo) or after (Redo) in one change of `book`,
// having checked first that each holds what the other side says. Unique indexes are checked as
// DeckBook::claimUniqueKeys does. Throws CardChangedSince, or Error as the change does; the file is
// then as it was.
void applyStep(DeckBook& book, const std::vector<CardDelta>& cards, StepDirection direction);

class CardHistory {
public:
    // The steps kept for undoing, and the cards in them all (a card of a whole row takes about a
    // kilobyte); the oldest steps are forgotten past either.
    static constexpr std::size_t MaxSteps = 100;
    static constexpr std::size_t MaxCards = 100'000;

    // A step made: it is the next to undo, and nothing is left to redo. Returns false, keeping the
    // steps before it, when the step alone holds more than MaxCards cards: it cannot be undone (an
    // earlier step whose cards it changed is then refused as any other changed card is).
    bool record(HistoryStep step);
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // The steps undo() and redo() would take; nullptr when none.
    const HistoryStep* nextUndo() const { return m_undo.empty() ? nullptr : &m_undo.back(); }
    const HistoryStep* nextRedo() const { return m_redo.empty() ? nullptr : &m_redo.back(); }
    // Undoes the last step in `book` and returns it, now the next to redo. Throws as applyStep does;
    // the step then stays where it was.
    const HistoryStep& undo(DeckBook& book);
    const HistoryStep& redo(DeckBook& book);
    void clear();

private:
    std::size_t cards() const;

    std::vector<HistoryStep> m_undo;
    std::vector<HistoryStep> m_redo;
};

} // namespace varzelun::deck
