// varzelun-deck export FILE TABLE: the table as CSV (RFC 4180) on standard output, a header line of
// column names, then one line per row in storage order. Values are display texts; a null is an empty
// field, an empty text is "" so the two stay apart.
#include "Commands.h"
#include "ToolSupport.h"

#include "jet/Database.h"

namespace varzelun::tools {

int exportCommand(const Arguments& arguments) {
    requireArguments(arguments, 2, 2);
    const auto database = jet::Database::open(arguments[0], jet::OpenMode::ReadOnly);
    const jet::Table& table = database->table(arguments[1]);
    Output out(stdout);
    std::string& buffer = out.buffer();
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) {
            buffer.push_back(',');
        }
        appendCsvField(table.columns[i].name, false, buffer);
    }
    buffer += "\r\n";
    std::vector<bool> textual;
    for (const jet::Column& column : table.columns) {
        textual.push_back(column.type == jet::ColumnType::Text || column.type == jet::ColumnType::Memo);
    }
    std::string field;
    for (auto cursor = database->scan(table); cursor.next();) {
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (i > 0) {
                buffer.push_back(',');
            }
            field.clear();
            cursor.appendDisplayText(i, field);
            appendCsvField(field, textual[i] && field.empty() && !cursor.isNull(i), buffer);
        }
        buffer += "\r\n";
        out.drainIfFull();
    }
    out.flush();
    return 0;
}

} // namespace varzelun::tools
