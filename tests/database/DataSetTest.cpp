// The connection and the data sets: connecting (explicitly, or first thing when a data set opens),
// the quoted Data Source, what a failed connection leaves behind, closed data sets and listeners.
#include "database/CardDatabase.h"
#include "support/Errors.h"

#include "SharedFixtures.h"

#include "jet/Database.h"

#include <gtest/gtest.h>

namespace varzelun::database {
namespace {

using testsupport::messageOf;

using test::fixtureOrSkip;
using test::fixturePath;
using test::missingFixture;
using test::TemporaryCopy;

// How many descriptors of this process have `path` open.
int openDescriptors(const std::filesystem::path& path) {
    int count = 0;
    // Links under /proc/self/fd read as resolved absolute paths, so the argument is resolved the
    // same way before the two are compared. canonical throws if the file does not exist, so the
    // path must name an existing file.
    const auto target = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The overload with an error code lets a descriptor whose link cannot be read be skipped
        // instead of ending the count with an exception.
        std::error_code error;
        const auto link = std::filesystem::read_symlink(entry.path(), error);
        if (!error && link == target) {
            ++count;
        }
    }
    return count;
}

// Keeps one text per notification, in order of arrival. Registered on several data sets, one
// recorder also shows the order of events between them.
class Recorder : public DataSetListener {
public:
    void dataSetChanged(const DataSet& dataSet) override {
        // The state is read during the call, so each text shows the data set as it was then; the
        // position is asked for only while it is open.
        events.push_back(dataSet.name() + (dataSet.active() ? " open at " + std::to_string(dataSet.position())
                                                            : std::string(" closed")));
    }
    std::vector<std::string> events;
};

TEST(DataSet, ClosedDataSetRefusesToCountOrMoveAndShowsNothing) {
    CardDatabase db;
    EXPECT_FALSE(db.QBT.active());
    EXPECT_EQ(messageOf([&] { db.QBT.next(); }), "QBT: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(messageOf([&] { (void)db.QBT.recordCount(); }), "QBT: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(messageOf([&] { (void)db.SetT.recordCount(); }),
              "SetT: Cannot perform this operation on a closed dataset");
    // Reading a field or eof() on a closed data set does not throw, unlike next() and
    // recordCount() above: the text is empty and eof() is true.
    EXPECT_EQ(db.QBT.fieldText("Word"), "");
    EXPECT_TRUE(db.QBT.eof());
}

TEST(DataSet, OpeningConnectsFirstAndTheConnectionStaysUp) {
    const auto path = fixtureOrSkip("deck-basic.mdb");
    if (IsSkipped()) {
        return;
    }
    CardDatabase db;
    // Setting the string does not connect by itself; the reopen below is the first step that does.
    db.ADOC.setConnectionString(std::string(ConnectionTemplate) + "Data Source=" + quoteConnectionValue(path.string()));
    EXPECT_FALSE(db.ADOC.connected());
    db.PayamT.reopen(MessageListStatement);
    EXPECT_TRUE(db.ADOC.connected());
    EXPECT_EQ(db.PayamT.recordCount(), 6);
    db.PayamT.close();
    EXPECT_TRUE(db.ADOC.connected());
}

TEST(DataSet, NextWalksToTheLastRowAndStaysThere) {
    const auto path = fixtureOrSkip("deck-one-payam.mdb");
    if (IsSkipped()) {
        return;
    }
    CardDatabase db;
    db.openCardDatabase(ConnectionTemplate, path.string());
    db.QBT.reopen(DueOrderStatement);
    ASSERT_EQ(db.QBT.recordCount(), 10);
    // Nine moves from position 0 end at position 9, the last of the ten rows.
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(db.QBT.eof());
        db.QBT.next();
    }
    const std::string last = db.QBT.fieldText("ID");
    // Standing on the last row is not yet the end. Only a next() that finds no further row makes
    // eof() true, and the position and field texts stay those of the last row.
    EXPECT_FALSE(db.QBT.eof());
    db.QBT.next();
    EXPECT_TRUE(db.QBT.eof());
    db.QBT.next();
    EXPECT_EQ(db.QBT.position(), 9u);
    EXPECT_EQ(db.QBT.fieldText("ID"), last);
    db.PayamT.reopen(MessageListStatement);
    EXPECT_EQ(db.PayamT.fieldText("Jomle"), "\u0641\u0642\u0637 \u064A\u0643 \u067E\u064A\u0627\u0645");
}

TEST(DataSet, ListenersFollowOpeningMovingAndClosing) {
    const auto path = fixtureOrSkip("deck-basic.mdb");
    if (IsSkipped()) {
        return;
    }
    CardDatabase db;
    Recorder recorder;
    // Added before the database opens, so that the opening of SetT inside openCardDatabase is
    // recorded too.
    db.QBT.addListener(&recorder);
    db.SetT.addListener(&recorder);
    db.openCardDatabase(ConnectionTemplate, path.string());
    db.QBT.reopen(DueOrderStatement);
    db.QBT.next();
    // Reopening an open data set notifies twice: first as closed, then as open at 0, whatever the
    // position was before.
    db.QBT.reopen(AlphabeticalStatement);
    db.ADOC.setConnected(false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"SetT open at 0", "QBT open at 0", "QBT open at 1",
                                                         "QBT closed", "QBT open at 0", "SetT closed", "QBT closed"}));
    EXPECT_FALSE(db.QBT.active());
    EXPECT_EQ(db.QBT.fieldText("Word"), "");
    // The recorder is declared after db and so destroyed before it; removing it here keeps the
    // data sets from holding a pointer to a dead listener.
    db.QBT.removeListener(&recorder);
    db.SetT.removeListener(&recorder);
}

TEST(DataSet, FieldTextsAreDisplayTexts) {
    const auto path = fixtureOrSkip("deck-memo.mdb");
    if (IsSkipped()) {
        return;
    }
    CardDatabase db;
    db.openCardDatabase(ConnectionTemplate, path.string());
    EXPECT_EQ(db.SetT.fieldText("CycleTime"), "30");
    db.QBT.reopen("select * from book");
    std::size_t longest = 0;
    int allNull = 0;
    for (int i = 0; i < db.QBT.recordCount(); ++i, db.QBT.next()) {
        EXPECT_FALSE(db.QBT.fieldText("ID").empty());
        std::size_t empty = 0;
        for (const char* column : {"meaning", "synonym", "difinition", "antonym"}) {
            longest = std::max(longest, db.QBT.fieldText(column).size());
            // A null and an empty text both read as "", so a card counts towards allNull when all
            // four columns are either.
            empty += db.QBT.fieldText(column).empty() ? 1u : 0u;
        }
        allNull += empty == 4 ? 1 : 0;
    }
    EXPECT_GE(longest, 12000u); // memo values come whole
    EXPECT_GE(allNull, 2);      // the card of nulls and the card of empty texts
}

TEST(Connection, PathWithSeparatorsOpensAsThatFile) {
    const auto path = fixtureOrSkip("deck-basic.mdb");
    if (IsSkipped()) {
        return;
    }
    // Unquoted, the first name would end at its semicolon and supply a second Provider. The second
    // holds both kinds of quote, so neither kind can enclose it without escaping. The third begins
    // with a space that must survive.
    for (const std::string name : {"a;Provider=X.mdb", "it's \"deck\"; Mode=Read.mdb", " spaced .mdb"}) {
        TemporaryCopy copy(path, name);
        CardDatabase db;
        db.openCardDatabase(ConnectionTemplate, copy.string());
        EXPECT_EQ(db.SetT.fieldText("CycleTime"), "20") << name;
        EXPECT_EQ(openDescriptors(copy.path()), 1) << name;
        // Still read-write: the Mode in the name did not reach the connection.
        db.QBT.reopen(DueOrderStatement);
        // No expectation is needed: an exception from a connection that cannot write would fail
        // the test.
        db.executeUpdate(SetDueKeyStatement, 5, db.QBT.fieldText("ID"));
    }
}

TEST(Connection, OtherProvidersAndMissingSettingsAreRefused) {
    Connection connection;
    // The provider is checked before the Data Source, so the empty string, which lacks both,
    // reports the provider. The lower-case provider name is accepted, and the complaint moves on
    // to the Data Source.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Provider=MSDASQL;Data Source=x.mdb",
         "Provider 'MSDASQL' is not supported; a card database needs Provider=Microsoft.Jet.OLEDB.4.0"},
        {"Data Source=x.mdb",
         "The connection string names no provider; a card database needs Provider=Microsoft.Jet.OLEDB.4.0"},
        {"Provider=microsoft.jet.oledb.4.0", "The connection string names no Data Source"},
        {"", "The connection string names no provider; a card database needs Provider=Microsoft.Jet.OLEDB.4.0"},
    };
    for (const auto& [text, expected] : cases) {
        // One connection serves all the cases: a refused connect leaves it disconnected, and the
        // string can be replaced only in that state.
        connection.setConnectionString(text);
        EXPECT_EQ(messageOf([&] { connection.setConnected(true); }), expected) << text;
        EXPECT_FALSE(connection.connected());
    }
}

TEST(Connection, ReconnectingToTheSameFileLeavesOneConnection) {
    const auto path = fixtureOrSkip("deck-basic.mdb");
    if (IsSkipped()) {
        return;
    }
    CardDatabase db;
    db.openCardDatabase(ConnectionTemplate, path.string());
    db.QBT.reopen(DueOrderStatement);
    db.openCardDatabase(ConnectionTemplate, path.string());
    EXPECT_EQ(openDescriptors(path), 1);
    EXPECT_FALSE(db.QBT.active()); // closed by the disconnect; the caller reopens it
    // SetT was closed by the same disconnect, but openCardDatabase opens it again.
    EXPECT_TRUE(db.SetT.active());
    // The string cannot be changed while the connection is up.
    EXPECT_THROW(db.ADOC.setConnectionString("Provider=X"), Error);
}

TEST(Connection, FailedOpenKeepsTheStepsBeforeItAndTriesAgainLater) {
    const auto good = fixturePath("deck-basic.mdb");
    // An existing file that is no database, so the open fails on its content and not on a missing
    // path.
    const auto notJet = fixturePath("FIXTURES.tsv");
    if (good.empty() || notJet.empty()) {
        GTEST_SKIP() << missingFixture("deck-basic.mdb and FIXTURES.tsv");
    }
    const std::string engineMessage =
        messageOf([&] { jet::Database::open(notJet.string(), jet::OpenMode::ReadWrite); });
    // Without this check, an engine that accepted the file would give "(no error)" on both sides
    // of the comparisons below, and they would pass without any failure.
    ASSERT_NE(engineMessage, "(no error)");

    CardDatabase db;
    db.openCardDatabase(ConnectionTemplate, good.string());
    db.QBT.reopen(DueOrderStatement);
    // The engine's message, unchanged; the disconnect and the new string stay done.
    EXPECT_EQ(messageOf([&] { db.openCardDatabase(ConnectionTemplate, notJet.string()); }), engineMessage);
    EXPECT_FALSE(db.ADOC.connected());
    EXPECT_FALSE(db.QBT.active());
    EXPECT_FALSE(db.SetT.active());
    EXPECT_NE(db.ADOC.connectionString().find("FIXTURES.tsv"), std::string::npos);
    // Each later use connects again with that string and fails the same way.
    EXPECT_EQ(messageOf([&] { db.QBT.reopen(DueOrderStatement); }), engineMessage);
    // Connecting fails before the statement can run, so the amount and ID passed here do not
    // affect the result.
    EXPECT_EQ(messageOf([&] { db.executeUpdate(ShiftDueKeyStatement, 1, "1"); }), engineMessage);
    // The first file was released by the disconnect, and none of the failed attempts fell back to
    // it.
    EXPECT_EQ(openDescriptors(good), 0);
}

} // namespace
} // namespace varzelun::database
