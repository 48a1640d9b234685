// Imports of word lists into a card database, as `varzelun-deck import` and the desktop program's
// Import... do them: the words of a list (read as WordList.h says) that are not yet in the deck are
// added, as one change. A word is in the deck when some card's Word has the same Jet text key (the
// General sort key an index on Word compares), so "Abandon" and "abandon" are one word; the cards are
// found through an index on Word when the deck has one, without reading every card's word. Such words
// are skipped, or with `updateExisting` their non-empty fields replace the card's, which keeps its ID
// and ltime. New cards take fresh IDs (the list's ID column is not used) and come up in the next
// batch, in the order of the list (due keys just below the smallest in the deck), unless the list
// gives their ltime. A word given twice in the list is added once; the later lines count as skipped.
//
//   const deck::ImportPlan plan = deck::planImport("deck.mdb", "words.csv", false);
//   if (plan.refused) { show(plan.refused->line, plan.refused->reason); }
//   else {
//       try {
//           const auto done = deck::importWords("deck.mdb", "words.csv", false,
//                                                   [](std::size_t done, std::size_t total) { return true; });
//       } catch (const deck::Cancelled&) {
//           // the deck is as it was
//       }
//   }
//
// Every value is checked before anything is written: a line that cannot be imported (a bad record,
// an empty word, a text too long for its column, a column the deck lacks, a word a unique index
// already holds) refuses the whole list.
#pragma once

#include "deck/CardHistory.h"
#include "deck/WordList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varzelun::deck {

struct ImportPlan {
    std::size_t added = 0;
    std::size_t updated = 0;
    std::size_t skipped = 0;
    std::vector<std::string> addedWords; // in the order of the list
    struct UpdatedCard {
        std::int64_t id = 0;
        std::string word; // as the deck holds it
    };
    std::vector<UpdatedCard> updatedCards; // in the order of the list; a card once for each line that updates it
    // Set when a line refuses the import; the counts and lists are then empty, as nothing would be
    // imported.
    std::optional<RefusedLine> refused;
};

// What an import of `wordList` (read as `format` says, WordList.h) into `deck` would do, changing
// nothing. Throws varzelun::Error (not a refusal) when a file cannot be read, the deck is no card
// database or cannot be written.
ImportPlan planImport(const std::string& deck, const std::string& wordList, const ListFormat& format,
                      bool updateExisting);
inline ImportPlan planImport(const std::string& deck, const std::string& wordList, bool updateExisting) {
    return planImport(deck, wordList, ListFormat{}, updateExisting);
}

// Called with the writes made so far and their number in all, from (0, total) before the first one to
// (total, total) before the change is committed, and every 256 writes between; returns false to cancel.
using ImportProgress = std::function<bool(std::size_t done, std::size_t total)>;

struct ImportResult {
    std::size_t added = 0;
    std::size_t updated = 0;
    std::size_t skipped = 0;
    // What the import did to each card, once a card, as read from the change: the added cards'
    // whole rows and the updated cards' fields before and after, for undoing it (CardHistory.h).
    std::vector<CardDelta> cards;
};

// Reads the list and the deck again (another program may have changed the deck since a plan) and
// imports as one change, committed when it returns. Throws the refusal a plan reports as LineError
// (CsvReader.h) with its line and its reason as the message, Cancelled "DECK: the import was cancelled; nothing was
// written" when `progress` returns false, and varzelun::Error as planImport does or when the change fails. The deck is
// as it was whenever it throws.
ImportResult importWords(const std::string& deck, const std::string& wordList, const ListFormat& format,
                         bool updateExisting, const ImportProgress& progress = {});
inline ImportResult importWords(const std::string& deck, const std::string& wordList, bool updateExisting,
                                const ImportProgress& progress = {}) {
    return importWords(deck, wordList, ListFormat{}, updateExisting, progress);
}

} // namespace varzelun::deck
