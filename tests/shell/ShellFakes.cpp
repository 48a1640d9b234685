/*
 * Builds a small card database on disk from a Deck and reads one card's ltime back out of such a
 * file. writeDeck() hands table layouts and rows to a DatabaseWriter and puts them on disk with a
 * single save at the end. ltimeOf() opens the file anew and read-only, so a test sees what was
 * stored and not what a window holds in memory. The file at the given path is all that the two
 * functions share.
 */
#include "ShellFakes.h"

#include "jet/Database.h"
#include "jet/Writer.h"

#include <stdexcept>

namespace varzelun::shell::testing {

void writeDeck(const std::string& path, const Deck& deck) {
    using jet::ColumnType;
    jet::DatabaseWriter writer;
    const std::size_t book = writer.addTable({"book",
                                              {{"ID", ColumnType::Long, 0, true},
                                               {"Word", ColumnType::Text},
                                               {"ltime", ColumnType::Long},
                                               {"meaning", ColumnType::Memo},
                                               {"synonym", ColumnType::Text},
                                               {"difinition", ColumnType::Text},
                                               {"antonym", ColumnType::Text}},
                                              {{"PrimaryKey", "ID", true, true}}});
    // The empty first cell leaves the ID to the writer, which numbers the rows in this order;
    // reordering the cards changes their IDs.
    for (const Card& card : deck.cards)
        writer.addRow(book, {jet::Cell{}, card.word, card.ltime, card.meaning, "syn", "def", "ant"});
    const std::size_t setting = writer.addTable({"Setting",
                                                 {{"BName", ColumnType::Text, 50},
                                                  {"CycleTime", ColumnType::Text, 50},
                                                  {"NumberCart", ColumnType::Text, 50},
                                                  {"CyclePayam", ColumnType::Text, 50}},
                                                 {}});
    writer.addRow(setting, {deck.bname, deck.cycleTime, deck.numberCart, deck.cyclePayam});
    // Without withPayam the table is absent altogether, which is a different case from a table
    // with no rows.
    if (deck.withPayam) {
        const std::size_t payam = writer.addTable({"payam", {{"Jomle", ColumnType::Text}}, {}});
        for (const std::string& message : deck.messages)
            writer.addRow(payam, {message});
    }
    writer.save(path, jet::SaveMode::Overwrite);
}

std::int64_t ltimeOf(const std::string& path, const std::string& word) {
    auto database = jet::Database::open(path, jet::OpenMode::ReadOnly);
    const jet::Table& book = database->table("book");
    const std::size_t wordColumn = book.columnIndex("Word");
    const std::size_t ltimeColumn = book.columnIndex("ltime");
    // A linear scan that returns the first match, so a word should occur once per deck.
    for (auto cursor = database->scan(book); cursor.next();) {
        if (cursor.displayText(wordColumn) == word)
            return cursor.value(ltimeColumn).integer;
    }
    throw std::runtime_error("no card " + word);
}

} // namespace varzelun::shell::testing
