// varzelun-deck export FILE TABLE: the table as CSV (RFC 4180) on standard output, a header line of
// column names, then one line per row in storage order. Values are display texts. Texts are always
// quoted (so an empty text is "" and a null stays an empty field); binary data is quoted when it
// needs to be; numbers, dates and identifiers never need it.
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
    enum class Quoting { None, Bytes, Text };
    std::vector<Quoting> quoting;
    for (const jet::Column& column : table.columns) {
        switch (column.type) {
        case jet::ColumnType::Text:
        case jet::ColumnType::Memo:
            quoting.push_back(Quoting::Text);
            break;
        case jet::ColumnType::Boolean:
        case jet::ColumnType::Byte:
        case jet::ColumnType::Integer:
        case jet::ColumnType::Long:
        case jet::ColumnType::Money:
        case jet::ColumnType::Single:
        case jet::ColumnType::Double:
        case jet::ColumnType::DateTime:
        case jet::ColumnType::Guid:
        case jet::ColumnType::Numeric:
            quoting.push_back(Quoting::None);
            break;
        default:
            quoting.push_back(Quoting::Bytes);
            break;
        }
    }
    for (auto cursor = database->scan(table); cursor.next();) {
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (i > 0) {
                buffer.push_back(',');
            }
            const std::size_t start = buffer.size();
            if (quoting[i] == Quoting::Text) {
                // The opening quote goes first, so that the text is decoded straight into place.
                buffer.push_back('"');
                cursor.appendDisplayText(i, buffer);
                if (buffer.size() == start + 1 && cursor.isNull(i)) {
                    buffer.pop_back();
                } else {
                    closeCsvQuote(buffer, start + 1);
                }
            } else {
                cursor.appendDisplayText(i, buffer);
                if (quoting[i] == Quoting::Bytes) {
                    quoteCsvTail(buffer, start, false);
                }
            }
        }
        buffer += "\r\n";
        out.drainIfFull();
    }
    out.flush();
    return 0;
}

} // namespace varzelun::tools
