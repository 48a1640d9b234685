// varzelun-deck set FILE TABLE KEYCOLUMN KEY COLUMN VALUE: changes COLUMN, a fixed-size number (Byte,
// Integer, Long, Single, Double or Currency), of the one row whose KEYCOLUMN shows KEY to VALUE (a
// decimal number, or NULL), and syncs the file. Integers are written in place where they can be;
// the others, and integers an index holds, in one change with the indexes. Nothing is written when
// no row or more than one row matches.
#include "Commands.h"
#include "ToolSupport.h"

#include "jet/Database.h"

#include <charconv>
#include <cmath>

namespace varzelun::tools {

namespace {

// The value of a Single, Double or Currency column given as decimal text; nullopt when it is no number.
std::optional<jet::Value> parseReal(jet::ColumnType type, const std::string& text) {
    double number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end || !std::isfinite(number)) {
        return std::nullopt;
    }
    if (type == jet::ColumnType::Money) {
        constexpr double Units = 10000; // a Currency value counts 1/10000 units
        if (std::fabs(number * Units) >= 9.2e18) {
            return std::nullopt;
        }
        jet::Value value = jet::Value::ofMoney(std::llround(number * Units));
        value.real = number;
        return value;
    }
    return jet::Value::ofFloat(number);
}

} // namespace

int setCommand(const Arguments& arguments) {
    requireArguments(arguments, 6, 6);
    const std::string& file = arguments[0];
    const std::string& keyText = arguments[3];
    const std::string& valueText = arguments[5];
    const bool isNull = valueText == "NULL" || valueText == "null";
    const auto database = jet::Database::open(file, jet::OpenMode::ReadWrite);
    const jet::Table& table = database->table(arguments[1]);
    const std::size_t keyColumn = table.columnIndex(arguments[2]);
    const std::size_t column = table.columnIndex(arguments[4]);
    const jet::ColumnType type = table.columns[column].type;
    const bool real =
        type == jet::ColumnType::Single || type == jet::ColumnType::Double || type == jet::ColumnType::Money;
    std::optional<std::int64_t> value;
    jet::Value realValue;
    if (!isNull && real) {
        const auto parsed = parseReal(type, valueText);
        if (!parsed) {
            throw Error(file + ": '" + valueText + "' is not a number (nor NULL)");
        }
        realValue = *parsed;
    } else if (!isNull) {
        value = parseInteger(valueText);
        if (!value) {
            throw Error(file + ": '" + valueText + "' is not an integer (nor NULL)");
        }
    }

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
    if (real) {
        auto change = database->begin();
        change.update(table, change.expect(table, matches[0].first, keyColumn, matches[0].second), column, realValue);
        change.commit();
    } else {
        database->setInteger(table, matches[0].first, keyColumn, matches[0].second, column, value);
    }
    database->flush();
    return 0;
}

} // namespace varzelun::tools
