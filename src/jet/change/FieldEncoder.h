// Turns a Value into the bytes a row stores for one column: the encoding the reader (RowDecoder)
// decodes, so that a value written and read back is the same value.
//
//   const EncodedField field = encodeField(table, column, Value::ofText("کتاب"));
//
// Accepted kinds per column type (anything else throws varzelun::Error naming the column):
//   Boolean, Byte, Integer, Long      Integer (range checked; Boolean: 0 is No, anything else Yes)
//   Money                             Money (`integer` in 1/10000), Integer, Float (rounded to 1/10000)
//   Single, Double                    Float, Integer
//   DateTime                          DateTime or Float (`real`: days since 1899-12-30)
//   Text, Memo                        Text (UTF-8; Text: at most the column's characters)
//   Guid                              Guid or Text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   Numeric                           Numeric or Text (decimal text), Integer; within precision and scale
//   Binary (variable width)           Bytes, at most the column's size
// Null is accepted for every column; other Binary and OLE values are refused.
#pragma once

#include "jet/Database.h"

#include <string>

namespace varzelun::jet {

struct EncodedField {
    bool present = false;   // the null-mask bit (Boolean: the value)
    std::string bytes;      // fixed columns: exactly the column's size; Text/Memo: the stored text bytes
    bool longValue = false; // Memo: `bytes` still has to be stored as a long value
};

// Throws varzelun::Error "FILE: <what> for column 'C' of table 'T' ..." when the value does not fit.
EncodedField encodeField(const Table& table, const Column& column, const Value& value);
// The same, into `out`, whose buffer is reused (a writer of many rows keeps one per column).
void encodeField(const Table& table, const Column& column, const Value& value, EncodedField& out);

} // namespace varzelun::jet
