// A small card database whose book has no index, for the tests of the commands that change cards
// (the engine writes rows of such tables today): three cards, Persian meanings, a Setting row.
#pragma once

#include "jet/Writer.h"

#include <string>

namespace varzelun::tools {

// A deck like `create` makes, but whose book has no index: ID AutoNumber, Word, ltime, three Text
// columns and difinition as Memo.
inline std::string writePlainDeck(const std::string& path) {
    using jet::ColumnType;
    jet::DatabaseWriter writer;
    const auto book = writer.addTable({"book",
                                       {{"ID", ColumnType::Long, 0, true},
                                        {"Word", ColumnType::Text, 255},
                                        {"ltime", ColumnType::Long},
                                        {"meaning", ColumnType::Text, 255},
                                        {"synonym", ColumnType::Text, 255},
                                        {"difinition", ColumnType::Memo},
                                        {"antonym", ColumnType::Text, 255}},
                                       {}});
    writer.addRow(book, {jet::Cell{}, "abandon", 3, "ترک کردن", "leave", jet::Cell{}, "keep"});
    writer.addRow(book, {jet::Cell{}, "brief", 1, "کوتاه", jet::Cell{}, jet::Cell{}, jet::Cell{}});
    writer.addRow(book, {jet::Cell{}, "clarify", 2, jet::Cell{}, jet::Cell{}, jet::Cell{}, jet::Cell{}});
    const auto setting = writer.addTable({"Setting",
                                          {{"BName", ColumnType::Text, 255},
                                           {"CycleTime", ColumnType::Long},
                                           {"NumberCart", ColumnType::Long},
                                           {"CyclePayam", ColumnType::Long}},
                                          {}});
    writer.addRow(setting, {"Test deck", 20, 5, 45});
    writer.addTable({"payam", {{"Jomle", ColumnType::Text, 255}}, {}});
    writer.save(path, jet::SaveMode::Overwrite);
    return path;
}

} // namespace varzelun::tools
