// varzelun-deck set FILE TABLE KEYCOLUMN KEY COLUMN VALUE: changes COLUMN (Byte, Integer or Long) of
// the one row whose KEYCOLUMN shows KEY to VALUE (a decimal integer, or NULL), in place, and syncs
// the file. Nothing is written when no row or more than one row matches.
#include "Commands.h"
#include "ToolSupport.h"

#include "jet/Database.h"

namespace varzelun::tools {

int setCommand(const Arguments& arguments) {
    requireArguments(arguments, 6, 6);
    const std::string& file = arguments[0];
    const std::string& keyText = arguments[3];
    const std::string& valueText = arguments[5];
    std::optional<std::int64_t> value;
    if (valueText != "NULL" && valueText != "null") {
        value = parseInteger(valueText);
        if (!value) {
            throw Error(file + ": '" + valueText + "' is not an integer (nor NULL)");
        }
    }
    const auto database = jet::Database::open(file, jet::OpenMode::ReadWrite);
    const jet::Table& table = database->table(arguments[1]);
    const std::size_t keyColumn = table.columnIndex(arguments[2]);
    const std::size_t column = table.columnIndex(arguments[4]);

    std::vector<std::pair<jet::RowLocation, jet::Value>> matches;
    for (auto cursor = database->scan(table); cursor.next();) {
        if (!cursor.isNull(keyColumn) && cursor.displayText(keyColumn) == keyText) {
            matches.emplace_back(cursor.location(), cursor.value(keyColumn));
        }
    }
    const std::string rowText =
        "table '" + table.name + "' has no row with " + table.columns[keyColumn].name + " " + keyText;
    if (matches.empty()) {
        throw Error(file + ": " + rowText);
    }
    if (matches.size() > 1) {
        throw Error(file + ": table '" + table.name + "' has " + std::to_string(matches.size()) + " rows with " +
                    table.columns[keyColumn].name + " " + keyText + "; nothing was written");
    }
    database->setInteger(table, matches[0].first, keyColumn, matches[0].second, column, value);
    database->flush();
    return 0;
}

} // namespace varzelun::tools
