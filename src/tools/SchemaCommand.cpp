// varzelun-deck schema FILE [TABLE]: for each table (or the one named), its columns with type, size
// and attributes, then its indexes with their columns:
//
//   table book
//     column ID Long 4 auto-number
//     column Word Text 255 characters
//     index PrimaryKey (ID) primary key, unique
#include "Commands.h"
#include "ToolSupport.h"

#include "jet/Database.h"

#include <string>

namespace varzelun::tools {

namespace {

// Appends one table's text to `out` without clearing it, so successive calls build up one listing
// in the caller's buffer.
void describe(const jet::Table& table, std::string& out) {
    out += "table " + table.name + "\n";
    for (const jet::Column& column : table.columns) {
        out += "  column " + column.name + " " + std::string(jet::typeName(column.type));
        switch (column.type) {
        // The size of a Text column is halved to give characters: a size of 510 prints as "255
        // characters".
        case jet::ColumnType::Text:
            out += " " + std::to_string(column.size / 2) + " characters";
            break;
        case jet::ColumnType::Memo:
        case jet::ColumnType::Ole:
        case jet::ColumnType::Boolean:
            break;
        case jet::ColumnType::Numeric:
            out += " (" + std::to_string(column.precision) + ", " + std::to_string(column.scale) + ")";
            break;
        // Other types show their size unhalved, so a Long of size 4 prints "4".
        default:
            out += " " + std::to_string(column.size);
            break;
        }
        if (!column.nullable) {
            out += " not null";
        }
        if (column.autoNumber) {
            out += " auto-number";
        }
        out += "\n";
    }
    for (const jet::Index& index : table.indexes) {
        out += "  index " + (index.name.empty() ? std::string("(unnamed)") : index.name) + " (";
        for (std::size_t i = 0; i < index.columns.size(); ++i) {
            // An index column with an empty name is shown by its number instead, e.g. "(ID, #3)";
            // this needs `columnNumbers` to run parallel to `columns`.
            out += (i > 0 ? ", " : "") +
                   (index.columns[i].empty() ? "#" + std::to_string(index.columnNumbers[i]) : index.columns[i]);
        }
        out += ")";
        if (index.primaryKey) {
            out += " primary key";
        }
        if (index.unique) {
            // The comma only separates this from "primary key"; a unique index that is not the
            // primary key gets " unique" straight after the parenthesis.
            out += index.primaryKey ? ", unique" : " unique";
        }
        out += "\n";
    }
}

} // namespace

int schemaCommand(const Arguments& arguments) {
    requireArguments(arguments, 1, 2);
    const auto database = jet::Database::open(arguments[0], jet::OpenMode::ReadOnly);
    // Every definition of one state of the file.
    const auto reading = database->readTransaction();
    Output out(stdout);
    if (arguments.size() == 2) {
        describe(database->table(arguments[1]), out.buffer());
    } else {
        for (const std::string& name : database->tableNames()) {
            describe(database->table(name), out.buffer());
        }
    }
    out.flush();
    return 0;
}

} // namespace varzelun::tools
