// The cards of a deck whose words are one word written more than once: equal once letter case is
// folded (simple case folding of Latin, Greek and Cyrillic letters) and the Arabic and Persian forms
// of the same letter are taken as one,
//
//   kaf   U+0643 (Arabic) and U+06A9 (Persian)
//   yeh   U+064A (Arabic), U+0649 (alef maksura) and U+06CC (Persian),
//
// as `varzelun-deck duplicates` lists them and the cards window's filter shows them.
//
//   for (const deck::RepeatedGroup& group : deck::findRepeatedWords(*database)) {
//       for (const deck::RepeatedCard& card : group) { show(card.id, card.word); }
//   }
#pragma once

#include "jet/Database.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::deck {

struct RepeatedCard {
    std::int64_t id = 0;
    std::string word;       // as the card holds it
    jet::RowLocation where; // where the scan found the card, for reading its other fields
};
// Two or more cards with one word, in ascending order of their IDs.
using RepeatedGroup = std::vector<RepeatedCard>;

// Every group of the book of `database`, in the order of their first IDs, read under one read
// transaction: one scan keeps 24 bytes a card (a hash of its folded word, its ID and place), and only
// the words of cards whose hash another card shares are read again. Cards without a word or an ID
// are in no group. Throws "FILE: no table 'book'", "FILE: table 'book' has no column 'Word'" (and
// 'ID'), and as the engine's reads do.
std::vector<RepeatedGroup> findRepeatedWords(const jet::Database& database);

// The form of `word` that the comparison uses (UTF-8 in and out; bytes that are not UTF-8 stay).
std::string foldedWord(std::string_view word);

} // namespace varzelun::deck
