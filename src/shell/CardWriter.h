// The cards window's writes to a deck, each one change that reaches the file whole or not at all:
// set fields of a card, add a card, remove cards and put removed cards back. Every write reads the
// deck's book afresh (DeckBook), so it builds on what the file holds then, whatever another program
// changed since the window last read it, and checks every value as the deck tool's `add` and `edit`
// do before anything is written. The window writes through the review's open database, so that both
// go through one open of the file; a writer made on a path opens the file for each write.
//
//   CardWriter writer(connection.engine());        // or CardWriter writer("deck.mdb")
//   const CardChange before = writer.update(7, {{CardField::Meaning, "کتاب"}});   // the old values
//   const std::int64_t id = writer.add({{CardField::Word, "abandon"}});
//   const std::vector<RemovedCard> removed = writer.remove({7, 9});
//   writer.restore(removed);                      // back with their IDs and due keys
//
// Every failure throws varzelun::Error with the engine's or the check's message, having written
// nothing.
#pragma once

#include "CardRows.h"

#include "jet/Database.h"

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

// A removed card: every column of its row, as the file held it.
struct RemovedCard {
    std::int64_t id = 0;
    std::vector<jet::Value> values;
};

class CardWriter {
public:
    // Writes through `engine`, which must outlive the writer; when it was opened for reading only,
    // each write opens the file by its name instead.
    explicit CardWriter(jet::Database& engine) : m_engine(&engine) {}
    explicit CardWriter(std::string path) : m_path(std::move(path)) {}

    // Sets the fields of card `id`; returns what they held, for undoing.
    CardChange update(std::int64_t id, const CardChange& change);
    // Adds a card with these fields (Word among them) and a due key that brings it up in the next
    // batch, as `add` gives it, unless the change sets one; returns its ID.
    std::int64_t add(const CardChange& change);
    // Removes the cards; returns them whole, for restore().
    std::vector<RemovedCard> remove(const std::vector<std::int64_t>& ids);
    // Puts removed cards back with their IDs and due keys.
    void restore(const std::vector<RemovedCard>& cards);

private:
    std::unique_ptr<deck::DeckBook> openBook() const;

    jet::Database* m_engine = nullptr;
    std::string m_path;
};

} // namespace varzelun::shell
