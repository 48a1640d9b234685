// Repeated words: cards whose words are equal but for letter case and the Arabic and Persian kaf and
// yeh come out as groups of IDs, each group in ID order and the groups by their first ID, whatever
// the order of the cards in the file.
#include "deck/RepeatedWords.h"

#include "support/DeckBuilder.h"
#include "support/Files.h"

#include <gtest/gtest.h>

namespace varzelun::deck {
namespace {

using testsupport::CardPlan;

CardPlan card(std::int64_t id, std::string word) {
    return CardPlan{std::move(word), 1, {}, {}, {}, {}, id};
}

TEST(RepeatedWords, GroupsTheCardsOfOneWordInAStableOrder) {
    testsupport::TempDir dir;
    testsupport::DeckPlan plan;
    plan.cards = {
        card(9, "یک"),                                            // Persian kaf and yeh
        card(2, "Abandon"), card(4, "كتاب"),                      // Arabic kaf
        card(3, "ÉCOLE"),   card(7, "abandon"),  card(5, "کتاب"), // Persian kaf
        card(1, "يك"),                                            // Arabic yeh and kaf
        card(6, "école"),   card(8, "abandons"),                  // another word
        card(10, "ىك"),                                           // alef maksura for yeh
        card(11, "کتاب "),                                        // a space more: another word
        card(12, "ПРИВЕТ"), card(13, "привет"),
    };
    const auto path = testsupport::writeDeck(dir.file("deck.mdb"), plan);
    const auto database = jet::Database::open(path, jet::OpenMode::ReadOnly);

    std::vector<std::vector<std::int64_t>> groups;
    for (const auto& group : findRepeatedWords(*database)) {
        groups.emplace_back();
        for (const auto& repeated : group) {
            groups.back().push_back(repeated.id);
            EXPECT_EQ(database->valueAt(database->table("book"), repeated.where, 1)->text, repeated.word);
        }
    }
    EXPECT_EQ(groups, (std::vector<std::vector<std::int64_t>>{{1, 9, 10}, {2, 7}, {3, 6}, {4, 5}, {12, 13}}));
}

TEST(RepeatedWords, NoneInADeckOfDistinctWords) {
    testsupport::TempDir dir;
    const auto path = testsupport::writeDeck(dir.file("deck.mdb"), testsupport::DeckPlan::basic(50));
    EXPECT_TRUE(findRepeatedWords(*jet::Database::open(path, jet::OpenMode::ReadOnly)).empty());
}

} // namespace
} // namespace varzelun::deck
