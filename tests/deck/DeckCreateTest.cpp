// New decks as a library: a deck without a word list, with create's settings; an existing file or
// journal refused unless told to replace it; settings out of range refused; a cancel at any progress
// call leaves no file behind and an old file as it was.
#include "deck/DeckCreate.h"
#include "deck/Cancelled.h"

#include "support/Errors.h"
#include "support/Files.h"

#include "jet/Database.h"
#include "jet/Warnings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace varzelun::deck {
namespace {

using testsupport::messageOf;
using testsupport::readFile;
using testsupport::writeText;

// The names in a folder, sorted.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no set order, so the names are sorted before they
    // are compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fixture of its own and so starts with its own temporary folder. Nothing is made
// at m_deck beforehand, and a test that needs a file in the way writes it itself.
class DeckCreate : public ::testing::Test {
protected:
    testsupport::TempDir m_dir;
    // Initialised from m_dir, so it has to stay declared after it. With no name in the settings,
    // the new deck is named after this file without its extension: "Persian words".
    std::string m_deck = m_dir.file("Persian words.mdb");
};

TEST_F(DeckCreate, MakesADeckWithoutCardsWithCreatesSettings) {
    const CreatedDeck made = createDeck({m_deck, std::nullopt, std::nullopt, DeckSettings{}, false, {}});
    EXPECT_EQ(made.cards, 0u);
    EXPECT_EQ(made.messages, 0u);

    // The checks read the file back through the engine, so they hold for what was written and not
    // just for what createDeck returned.
    const auto database = jet::Database::open(m_deck, jet::OpenMode::ReadOnly);
    const jet::Table& book = database->table("book");
    std::vector<std::string> columns;
    for (const auto& column : book.columns) {
        // Only Text columns get the mark. A word or meaning column made as Memo would come out as
        // its bare name and fail the comparison, as ID and ltime are expected to.
        columns.push_back(column.name + (column.type == jet::ColumnType::Text ? " Text" : ""));
    }
    EXPECT_EQ(columns, (std::vector<std::string>{"ID", "Word Text", "ltime", "meaning Text", "synonym Text",
                                                 "difinition Text", "antonym Text"}));
    EXPECT_FALSE(database->scan(book).next());
    EXPECT_FALSE(database->scan(database->table("payam")).next());
    const jet::Table& setting = database->table("Setting");
    auto row = database->scan(setting);
    // The setting table must hold exactly one row: this call finds it, and the one after the
    // checks finds no second. It is an ASSERT because the texts below can't be read without a row.
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.displayText(setting.columnIndex("BName")), "Persian words");
    EXPECT_EQ(row.displayText(setting.columnIndex("CycleTime")), "20");
    EXPECT_EQ(row.displayText(setting.columnIndex("NumberCart")), "5");
    EXPECT_EQ(row.displayText(setting.columnIndex("CyclePayam")), "45");
    EXPECT_FALSE(row.next());
}

TEST_F(DeckCreate, ReplacesAFileOnlyWhenTold) {
    // The file goes first and is removed at the end of its pass, so that in the second pass the
    // journal alone is in the way. That journal is left there on purpose for the replacement
    // below.
    for (const auto kind : {DeckExistsError::Kind::File, DeckExistsError::Kind::Journal}) {
        const std::string inTheWay = kind == DeckExistsError::Kind::File ? m_deck : m_deck + "-journal";
        writeText(inTheWay, "not a deck");
        try {
            createDeck({m_deck, std::nullopt, std::nullopt, DeckSettings{}, false, {}});
            // Reached only when createDeck did not throw. It records the failure and lets the test
            // go on.
            ADD_FAILURE() << inTheWay << " was replaced";
        } catch (const DeckExistsError& error) {
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(error.path(), inTheWay);
        }
        EXPECT_EQ(readFile(inTheWay), "not a deck");
        if (kind == DeckExistsError::Kind::File) {
            std::filesystem::remove(m_deck);
        }
    }
    writeText(m_deck, "not a deck");
    std::vector<std::string> warnings;
    // The sink is shared by the whole process and holds a reference to the local vector, so it is
    // taken out again right after the call, before the vector goes out of scope.
    jet::setWarningSink([&warnings](const std::string& warning) { warnings.push_back(warning); });
    createDeck({m_deck, std::nullopt, std::nullopt, DeckSettings{}, true, {}});
    jet::setWarningSink({});
    EXPECT_NO_THROW(jet::Database::open(m_deck, jet::OpenMode::ReadOnly));
    // The journal of the file that was replaced is set aside, and the user hears of it.
    EXPECT_FALSE(std::filesystem::exists(m_deck + "-journal"));
    EXPECT_EQ(readFile(m_deck + "-journal-set-aside"), "not a deck");
    EXPECT_EQ(warnings, std::vector<std::string>{m_deck + "-journal belonged to the file that was replaced; it was set "
                                                          "aside as Persian words.mdb-journal-set-aside"});
}

TEST_F(DeckCreate, RefusesSettingsOutOfRange) {
    // Each case puts one setting just outside its range and leaves the others at 20, 5 and 45.
    // Zero is refused for the cards a batch but lies within the range of both times, and the name
    // is one character over its 255.
    const std::pair<DeckSettings, std::string> cases[] = {
        {{std::nullopt, -1, 5, 45}, "the cycle time must be a whole number from 0 to 71582, not -1"},
        {{std::nullopt, 20, 0, 45}, "the number of cards a batch must be a whole number from 1 to 1000000, not 0"},
        {{std::nullopt, 20, 5, 71583}, "the message cycle must be a whole number from 0 to 71582, not 71583"},
        {{std::string(256, 'n'), 20, 5, 45}, "the deck's name must be UTF-8 text of at most 255 characters"},
    };
    for (const auto& refused : cases) {
        EXPECT_EQ(messageOf([&] {
                      createDeck({m_deck, std::nullopt, std::nullopt, refused.first, false, {}});
                  }),
                  refused.second);
    }
    // Checked once after all the cases: a file left by one of them would still be here.
    EXPECT_TRUE(filesIn(m_dir.path()).empty());
}

TEST_F(DeckCreate, ACancelLeavesNoFileAndTheOldOneAsItWas) {
    // Cards are written as they are read; a text too long for a Text column (on the last card here)
    // has the rest of the list read to find the Memo columns, and the list written again.
    std::string list = "Word,meaning\n";
    for (int i = 0; i < 20000; ++i) {
        list += "word" + std::to_string(i) + ",m\n";
    }
    // The calls are written as "stage:done/total". In the first list the total stays 0 until the
    // list has been read to its end. The second list swaps the last "m" for 300 of them: the first
    // writing reports 10000, meets the long text before it can report 20000, stage 0 reads on to
    // the end, and the second writing knows its total of 20000.
    const std::vector<std::pair<std::string, std::vector<std::string>>> lists = {
        {list, {"1:10000/0", "1:20000/0", "2:20000/20000"}},
        {list.substr(0, list.size() - 2) + std::string(300, 'm') + "\n",
         {"1:10000/0", "0:20000/0", "1:10000/20000", "1:20000/20000", "2:20000/20000"}},
    };
    for (const auto& [text, expected] : lists) {
        writeText(m_dir.file("words.csv"), text);
        // Replacing is allowed, since every createDeck after the first one in this test finds the
        // deck of an earlier run at the same path.
        const NewDeck deck{m_deck, m_dir.file("words.csv"), std::nullopt, DeckSettings{}, true, {}};

        std::vector<std::string> calls;
        const auto made = createDeck(deck, [&calls](CreateStage stage, std::size_t done, std::size_t total) {
            calls.push_back(std::to_string(static_cast<int>(stage)) + ":" + std::to_string(done) + "/" +
                            std::to_string(total));
            return true;
        });
        EXPECT_EQ(made.cards, 20000u);
        EXPECT_EQ(calls, expected);

        const auto old = readFile(m_deck);
        // Every call is tried, the last one too, when all the cards are written but the old file
        // must still be in place.
        for (std::size_t stop = 0; stop < calls.size(); ++stop) {
            std::size_t call = 0;
            try {
                // The callback agrees to the first "stop" calls and refuses the next: with stop 2,
                // calls 0 and 1 return true and call 2 cancels.
                createDeck(deck, [&](CreateStage, std::size_t, std::size_t) { return call++ < stop; });
                ADD_FAILURE() << "not cancelled at call " << stop;
            } catch (const Cancelled& cancelled) {
                EXPECT_EQ(std::string(cancelled.what()), m_deck + ": cancelled; no deck was made");
            }
            EXPECT_EQ(readFile(m_deck), old) << "cancelled at call " << stop;
            // The exact list of names also shows that no temporary file or journal stays behind.
            EXPECT_EQ(filesIn(m_dir.path()), (std::vector<std::string>{"Persian words.mdb", "words.csv"}));
        }
    }
    // The same with no old deck to keep: the first call cancels, and only the word list may
    // remain.
    std::filesystem::remove(m_deck);
    EXPECT_THROW(createDeck({m_deck, m_dir.file("words.csv"), std::nullopt, DeckSettings{}, false, {}},
                            [](CreateStage, std::size_t, std::size_t) { return false; }),
                 Cancelled);
    EXPECT_EQ(filesIn(m_dir.path()), std::vector<std::string>{"words.csv"});
}

} // namespace
} // namespace varzelun::deck
