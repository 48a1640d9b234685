// Picking the short message: every message can come up, each about equally often, an empty list
// gives an empty text, and unseeded pickers differ from run to run.
#include "ReviewFixture.h"

#include "jet/Error.h"

#include <set>

namespace varzelun::review {
namespace {

// Each test writes a small deck with a chosen message list, connects to it and calls pick on the
// open database. Connecting has to come before the first pick, since that is what opens the deck
// the messages are read from.
class MessagePickerTest : public ReviewFixture {
protected:
    // Replaces the messages of a three-card deck; the checks here look only at the picked texts,
    // never at the cards.
    void connectWithMessages(std::vector<std::string> messages) {
        testsupport::DeckPlan deck = numberedDeck(3);
        deck.messages = std::move(messages);
        connect(deck);
    }
};

const std::vector<std::string> sixMessages = {"one", "two", "three", "four", "five", "six"};

TEST_F(MessagePickerTest, EveryMessageComesUpAboutEquallyOften) {
    connectWithMessages(sixMessages);
    MessagePicker picker(2024);
    std::map<std::string, int> counts;
    for (int i = 0; i < 600; ++i) {
        ++counts[picker.pick(database)];
    }
    // Stops the test before the loop, where operator[] would add a zero entry for a message that
    // never came up. An unexpected text would raise the size above six and fail here too.
    ASSERT_EQ(counts.size(), sixMessages.size());
    for (const std::string& message : sixMessages) {
        EXPECT_GT(counts[message], 60) << message; // 100 expected
        EXPECT_LT(counts[message], 140) << message;
    }
}

TEST_F(MessagePickerTest, TheFirstPickOfARunCanBeAnyMessage) {
    connectWithMessages(sixMessages);
    std::set<std::string> firstPicks;
    for (std::uint32_t seed = 0; seed < 100; ++seed) {
        // A new picker for each seed, so only its first pick enters the set.
        firstPicks.insert(MessagePicker(seed).pick(database));
    }
    EXPECT_EQ(firstPicks, std::set<std::string>(sixMessages.begin(), sixMessages.end()));
}

TEST_F(MessagePickerTest, PickersWithoutASeedMakeDifferentSequences) {
    connectWithMessages(sixMessages);
    MessagePicker first;
    MessagePicker second;
    std::string a;
    std::string b;
    for (int i = 0; i < 30; ++i) {
        // The separator keeps the boundaries between picks in the joined text.
        a += first.pick(database) + '|';
        b += second.pick(database) + '|';
    }
    EXPECT_NE(a, b); // equal with a chance of 6^-30
}

TEST_F(MessagePickerTest, AnEmptyListGivesAnEmptyText) {
    connectWithMessages({});
    EXPECT_EQ(MessagePicker(1).pick(database), "");
}

TEST_F(MessagePickerTest, ASingleMessageIsAlwaysPicked) {
    connectWithMessages({"فقط يك پيام"});
    MessagePicker picker(7);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(picker.pick(database), "فقط يك پيام");
    }
}

TEST_F(MessagePickerTest, AMissingMessageTableFails) {
    testsupport::DeckPlan deck = numberedDeck(3);
    deck.omit = {"payam"};
    connect(deck);
    // Connecting without the table has already succeeded, so the error must come from this
    // statement. A missing table is thus told apart from an empty one, which gives "".
    EXPECT_THROW(MessagePicker(1).pick(database), Error);
}

} // namespace
} // namespace varzelun::review
