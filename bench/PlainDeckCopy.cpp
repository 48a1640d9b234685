// plain_deck_copy IN.mdb OUT.mdb: writes a copy of a card database whose tables keep their columns
// and rows (AutoNumber values included) but have no indexes, for timing row writes on a large deck
// before the engine maintains index entries (scripts/bench-import.sh).
#include "jet/Database.h"
#include "jet/Writer.h"

#include <cstdio>
#include <exception>

namespace jet = varzelun::jet;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: plain_deck_copy IN.mdb OUT.mdb\n");
        return 2;
    }
    try {
        const auto database = jet::Database::open(argv[1], jet::OpenMode::ReadOnly);
        jet::DatabaseWriter writer;
        for (const auto& name : database->tableNames()) {
            const jet::Table& table = database->table(name);
            jet::TablePlan plan{table.name, {}, {}};
            for (const auto& column : table.columns) {
                plan.columns.push_back(
                    {column.name, column.type, static_cast<std::uint16_t>(column.size / 2u), column.autoNumber});
            }
            const auto copy = writer.addTable(plan);
            for (auto cursor = database->scan(table); cursor.next();) {
                std::vector<jet::Cell> row;
                for (std::size_t i = 0; i < table.columns.size(); ++i) {
                    const auto value = cursor.value(i);
                    if (value.kind == jet::Value::Kind::Integer) {
                        row.emplace_back(value.integer);
                    } else if (value.kind == jet::Value::Kind::Text) {
                        row.emplace_back(value.text);
                    } else {
                        row.emplace_back();
                    }
                }
                writer.addRow(copy, std::move(row));
            }
        }
        writer.save(argv[2], jet::SaveMode::Overwrite);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plain_deck_copy: %s\n", error.what());
        return 1;
    }
    return 0;
}
