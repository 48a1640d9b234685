// varzelun-deck index FILE TABLE INDEX: the entries of one index in key order, one line each:
//
//   7f80000003<TAB>262:4<TAB>3
//
// the entry's key bytes in lower-case hex, the row's data page and slot, then the display texts of
// the index's columns in index order (a null is empty; backslash, TAB, LF and CR in a text become
// \\, \t, \n and \r). Table and index names match without regard to (ASCII) case.
//
// The table is scanned first to collect those texts by row location; an entry that names no live
// row of the table is an error, as is any fault the walk finds in the index's pages. Both passes read
// one state of the file (a read transaction).
#include "Commands.h"
#include "ToolSupport.h"

#include "jet/Ascii.h"
#include "jet/Database.h"
#include "jet/IndexCursor.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace varzelun::tools {

namespace {

void appendHex(const std::vector<std::uint8_t>& bytes, std::string& out) {
    constexpr char Digits[] = "0123456789abcdef";
    for (const std::uint8_t byte : bytes) {
        out += Digits[byte >> 4];
        out += Digits[byte & 0x0F];
    }
}

std::uint64_t locationKey(jet::RowLocation where) {
    return (static_cast<std::uint64_t>(where.page) << 16) | where.slot;
}

// The escaped texts of `index`'s columns, TAB-separated, for every live row, by row location. A
// column the table no longer has (deleted) gives an empty text.
std::unordered_map<std::uint64_t, std::string> columnTexts(const jet::Database& database, const jet::Table& table,
                                                           const jet::Index& index) {
    std::vector<std::optional<std::size_t>> columns;
    for (const std::string& name : index.columns) {
        columns.push_back(name.empty() ? std::nullopt : table.findColumn(name));
    }
    std::unordered_map<std::uint64_t, std::string> texts;
    std::string text;
    for (auto cursor = database.scan(table); cursor.next();) {
        std::string line;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) {
                line += '\t';
            }
            if (columns[i]) {
                text.clear();
                cursor.appendDisplayText(*columns[i], text);
                appendEscaped(text, line);
            }
        }
        texts.emplace(locationKey(cursor.location()), std::move(line));
    }
    return texts;
}

} // namespace

int indexCommand(const Arguments& arguments) {
    requireArguments(arguments, 3, 3);
    const auto database = jet::Database::open(arguments[0], jet::OpenMode::ReadOnly);
    // The rows and the entries of one state of the file: an entry naming no row is then damage.
    const auto reading = database->readTransaction();
    const jet::Table& table = database->table(arguments[1]);
    const jet::Index* index = nullptr;
    for (const jet::Index& candidate : table.indexes) {
        if (!candidate.name.empty() && jet::equalsIgnoringCase(candidate.name, arguments[2])) {
            index = &candidate;
            break;
        }
    }
    if (index == nullptr) {
        throw Error(database->name() + ": table '" + table.name + "' has no index '" + arguments[2] + "'");
    }
    const auto texts = columnTexts(*database, table, *index);
    Output out(stdout);
    for (auto cursor = database->walkIndex(table, *index); cursor.next();) {
        const jet::RowLocation where = cursor.location();
        const auto row = texts.find(locationKey(where));
        if (row == texts.end()) {
            throw BadFileError(database->name() + ": index '" + index->name + "' of table '" + table.name +
                               "' names page " + std::to_string(where.page) + " row " + std::to_string(where.slot) +
                               ", which holds no row of the table");
        }
        std::string& line = out.buffer();
        appendHex(cursor.key(), line);
        line += '\t';
        line += std::to_string(where.page);
        line += ':';
        line += std::to_string(where.slot);
        line += '\t';
        line += row->second;
        line += '\n';
        out.drainIfFull();
    }
    out.flush();
    return 0;
}

} // namespace varzelun::tools
