// What the journal tests share: a small table to change and the change they make, and the deck tool
// run on a deck.
#pragma once

#include "jet/Database.h"
#include "jet/Writer.h"
#include "support/Process.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varzelun::jet::journal {

// Table "plain" (ID, Word, ltime) with `rows` rows: a few dozen pages for 1,000.
inline std::vector<std::uint8_t> plainImage(std::int64_t rows) {
    DatabaseWriter writer;
    writer.setCreationTime(45000.0);
    const auto plain = writer.addTable(
        {"plain", {{"ID", ColumnType::Long}, {"Word", ColumnType::Text, 255}, {"ltime", ColumnType::Long}}, {}});
    for (std::int64_t id = 1; id <= rows; ++id) {
        writer.addRow(plain, {id, "word number " + std::to_string(id) + std::string(20, 'x'), std::int64_t{0}});
    }
    return writer.image();
}

inline void setAllKeys(Database& database, std::int64_t value) {
    const Table& plain = database.table("plain");
    std::vector<Database::IntegerChange> changes;
    for (auto cursor = database.scan(plain); cursor.next();) {
        changes.push_back({cursor.location(), cursor.value(0), std::nullopt, value});
    }
    database.setIntegers(plain, 0, 2, changes);
}

inline testsupport::CommandResult deckTool(const std::string& command, const std::string& path) {
    return testsupport::runCommand({VARZELUN_DECK, command, path});
}

} // namespace varzelun::jet::journal
