// The cards window's writes to a deck, each one change that reaches the file whole or not at all:
// set fields of a card, add a card, remove cards, and undo or redo such a step (deck::CardHistory).
// Every write reads the deck's book afresh (DeckBook), so it builds on what the file holds then,
// whatever another program changed since the window last read it, and checks every value as the deck
// tool's `add` and `edit` do before anything is written. The window writes through the review's open
// database, so that both go through one open of the file; a writer made on a path opens the file for
// each write.
//
//   CardWriter writer(connection.engine());        // or CardWriter writer("deck.mdb")
//   deck::CardHistory history;
//   history.record({"edit", {writer.update(7, {{CardField::Meaning, "کتاب"}})}});   // before and after
//   history.record({"new", {writer.add({{CardField::Word, "abandon"}})}});
//   history.record({"removal", writer.remove({7, 9})});
//   writer.undo(history);                          // the cards back with their IDs and due keys
//
// Every failure throws varzelun::Error with the engine's or the check's message, having written
// nothing: FieldRefused when the deck refuses the value of one field, deck::CardChangedSince when a
// card of a step was changed by another program since.
#pragma once

#include "CardRows.h"

#include "deck/CardHistory.h"
#include "jet/Database.h"
#include "jet/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varzelun::deck {
class DeckBook;
}

namespace varzelun::shell {

// Fields of one card and their texts; an empty text clears a field (the due key and the word cannot
// be cleared).
using CardChange = std::vector<std::pair<CardField, std::string>>;

// A value of one field that the deck refuses (an empty word, a text too long for its column, a word
// a unique index holds already), with the check's message.
class FieldRefused : public Error {
public:
    FieldRefused(CardField field, const std::string& message) : Error(message), m_field(field) {}
    CardField field() const { return m_field; }

private:
    CardField m_field;
};

class CardWriter {
public:
    // Writes through `engine`, which must outlive the writer; when it was opened for reading only,
    // each write opens the file by its name instead.
    explicit CardWriter(jet::Database& engine) : m_engine(&engine) {}
    explicit CardWriter(std::string path) : m_path(std::move(path)) {}

    // Sets the fields of card `id`; returns the card's step: the fields before and after.
    deck::CardDelta update(std::int64_t id, const CardChange& change);
    // Adds a card with these fields (Word among them) and a due key that brings it up in the next
    // batch, as `add` gives it, unless the change sets one; returns its step: its whole row after.
    deck::CardDelta add(const CardChange& change);
    // Removes the cards; returns their steps: their whole rows before.
    std::vector<deck::CardDelta> remove(const std::vector<std::int64_t>& ids);
    // Undoes or redoes the next step of `history` in one change and returns it (CardHistory::undo).
    const deck::HistoryStep& undo(deck::CardHistory& history);
    const deck::HistoryStep& redo(deck::CardHistory& history);

private:
    std::unique_ptr<deck::DeckBook> openBook() const;

    jet::Database* m_engine = nullptr;
    std::string m_path;
};

} // namespace varzelun::shell
