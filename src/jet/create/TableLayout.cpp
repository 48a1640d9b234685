// Column placement of the writer's tables, and the names they carry (see TableLayout.h).
#include "TableLayout.h"

#include "jet/Error.h"
#include "jet/WriterText.h"

namespace varzelun::jet::writer {

void layOut(TableLayout& table) {
    std::uint16_t number = 0;
    for (auto& column : table.columns) {
        column.number = number++;
        if (column.fixed()) {
            column.fixedOffset = column.type == ColumnType::Boolean ? 0 : table.fixedSize;
            if (column.type != ColumnType::Boolean) {
                table.fixedSize = static_cast<std::uint16_t>(table.fixedSize + column.length);
            }
        } else {
            column.slot = table.variableCount++;
        }
        if (column.longValue()) {
            table.longValueMaps.push_back(column.number);
        }
    }
}

std::uint16_t fixedLength(ColumnType type) {
    switch (type) {
    case ColumnType::Boolean:
    case ColumnType::Byte:
        return 1;
    case ColumnType::Integer:
        return 2;
    case ColumnType::Long:
        return 4;
    case ColumnType::DateTime:
        return 8;
    default:
        return 0;
    }
}

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

std::u16string toUtf16(const std::string& name) {
    auto units = utf8ToUtf16(name);
    if (!units) {
        throw Error("'" + name + "' is not valid UTF-8");
    }
    return *units;
}

} // namespace varzelun::jet::writer
