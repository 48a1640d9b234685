// A deck open in the program (its card database layer) while `varzelun-deck` changes it: the
// program's snapshot shows the change at its next reload, and the due-key updates it sends for cards
// of the old snapshot find their cards by ID, even a card whose row was rewritten, and change no
// other card when theirs was removed.
#include "PlainDeck.h"
#include "ToolRunner.h"

#include "database/CardDatabase.h"
#include "support/DeckBuilder.h"

#include <gtest/gtest.h>

namespace varzelun::tools {
namespace {

using testsupport::TempDir;

// (ID, ltime, Word) of every card of QBT from the current one on.
std::vector<std::string> remainingCards(database::DataSet& cards) {
    std::vector<std::string> result;
    for (int i = 0; i < cards.recordCount(); ++i) {
        result.push_back(cards.fieldText("ID") + " " + cards.fieldText("ltime") + " " + cards.fieldText("Word"));
        cards.next();
    }
    return result;
}

TEST(OpenDeckEdit, ProgramSeesTheChangesAndFindsItsCardsById) {
    TempDir dir;
    const std::string deck = writePlainDeck(dir.file("deck.mdb"));
    database::CardDatabase program;
    program.openCardDatabase(database::ConnectionTemplate, deck);
    program.QBT.reopen(database::DueOrderStatement);
    ASSERT_EQ(program.QBT.fieldText("Word"), "brief"); // the current card, ID 2

    // Another process changes the deck: card 2 grows past its page's room, a card is added, one removed.
    const std::string longMeaning(250, 'm');
    ASSERT_EQ(runDeck({"edit", deck, "2", "--meaning", longMeaning, "--antonym", longMeaning}).status, 0);
    ASSERT_EQ(runDeck({"add", deck, "--word", "dusk"}).output, "4\n");
    ASSERT_EQ(runDeck({"remove", deck, "3"}).status, 0);

    // Answers on the old snapshot: card 2 is found by its ID; the removed card 3 is refused with a
    // clear message and no other row changes.
    program.executeUpdate(database::SetDueKeyStatement, 50, "2");
    try {
        program.executeUpdate(database::SetDueKeyStatement, 60, "3");
        ADD_FAILURE() << "the answer to a removed card was reported as done";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "The card with ID 3 is no longer in the card database; reload the cards");
    }
    program.flush();

    program.QBT.reopen(database::DueOrderStatement);
    EXPECT_EQ(remainingCards(program.QBT), (std::vector<std::string>{"4 0 dusk", "1 3 abandon", "2 50 brief"}));
    program.QBT.reopen(database::DueOrderStatement);
    program.QBT.next();
    program.QBT.next();
    EXPECT_EQ(program.QBT.fieldText("meaning"), longMeaning);
}

} // namespace
} // namespace varzelun::tools
