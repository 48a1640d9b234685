// Jet 4 index keys: the bytes an index entry holds for a row's values in the index's columns, before
// the row pointer. Entries of an index sort as plain byte strings, so comparing two keys with
// std::string's operator< is comparing the rows in the index's order.
//
//   std::string key = jet::encodeIndexKey({{jet::ColumnType::Text, true}, {jet::ColumnType::Long, false}},
//                                         {jet::Value::ofText("co-op"), jet::Value::ofInteger(7)});
//   std::string word = jet::generalTextKey("co-op");   // one ascending Text column
//
// Per column, in index order (all multi-byte numbers big-endian):
//
//   OFFSET  SIZE  MEANING
//   0       1     flag: 7F ascending, 80 descending; a null is only 00 (ascending) or FF (descending)
//   1       n     the value:
//                   Byte              the byte
//                   Integer, Long     two's complement with the top bit inverted (2 or 4 bytes)
//                   Money             the same over the 8-byte count of 1/10000 units
//                   Single, Double,   IEEE bits (4 or 8 bytes; Date/Time is the Double of days
//                   Date/Time         since 1899-12-30): top bit set when >= 0, all bits
//                                     inverted when negative
//                   Yes/No            00 for Yes, FF for No (never null: null is No)
//                   GUID              its 16 bytes in display order, in two 9-byte segments:
//                                     8 bytes + 09, 8 bytes + 08
//                   Text, Memo        the General sort bytes (GeneralSortOrder.h)
//
// A descending column inverts every value byte, except that GUID segments keep their 09 and text
// its final 00 (its layout is in GeneralSortOrder.h).
#pragma once

#include "jet/Database.h"

#include <string>
#include <string_view>
#include <vector>

namespace varzelun::jet {

// One column of an index, in index order.
struct KeyColumn {
    ColumnType type{};
    bool ascending = true;
};

// The key of one row: the column keys of `values` (one per column) one after the other. Throws as
// appendColumnKey().
std::string encodeIndexKey(const std::vector<KeyColumn>& columns, const std::vector<Value>& values);

// Appends one column's key (flag byte included) to `out`. Accepted values, besides null:
//   Boolean, Byte, Integer, Long   Value::Kind::Integer (Boolean: non-zero is Yes)
//   Money                          Value::Kind::Money (`integer` counts 1/10000 units, as read)
//   Single, Double                 Value::Kind::Float or Integer
//   DateTime                       Value::Kind::DateTime or Float (`real` is days since 1899-12-30)
//   Guid                           Value::Kind::Guid or Text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//                                  (braces optional, either case)
//   Text, Memo                     Value::Kind::Text (UTF-8)
// Throws varzelun::Error when the value does not fit the column ("the value 300 does not fit a column
// of type Byte"), is of another kind ("a Text value cannot be the key of a column of type Long"), is
// not UTF-8 or not a GUID, or when the column type cannot be indexed here (Binary, OLE, Decimal);
// `out` is then as it was.
void appendColumnKey(ColumnType type, bool ascending, const Value& value, std::string& out);

// The key of a text value in one ascending Text column: the flag 7F, then the General sort bytes.
// Throws varzelun::Error "text for an index key is not valid UTF-8" for bytes that are not UTF-8.
std::string generalTextKey(std::string_view utf8);
std::string generalTextKey(std::u16string_view text);
// generalTextKey(utf8) appended to `out` (as it was when it throws).
void appendGeneralTextKey(std::string_view utf8, std::string& out);

} // namespace varzelun::jet
