// Column decoding of Jet 4 rows, including long values (Memo/OLE) that live on LVAL pages.
#include "RowDecoder.h"

#include "Text.h"
#include "ValueFormat.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace varzelun::jet {

namespace {

using format::u16;
using format::u32;

std::string rowName(RowLocation where) {
    return "page " + std::to_string(where.page) + " row " + std::to_string(where.slot);
}

} // namespace

// Keeps pointers to `db` and `table`, so both must outlive the decoder. Layouts are stored in the
// order of `table.columns`, so one index serves for both, while the null mask goes by the column's
// own number.
RowDecoder::RowDecoder(const Database::Impl& db, const Table& table) : m_db(&db), m_table(&table) {
    m_layout.reserve(table.columns.size());
    for (const Column& c : table.columns) {
        Layout layout;
        layout.type = c.type;
        layout.fixed = c.fixedLength;
        layout.number = c.number;
        layout.varIndex = c.varIndex;
        const std::size_t natural = rowdecoder::naturalSize(c.type);
        layout.offset = static_cast<std::uint32_t>(format::row::FixedArea + c.fixedOffset);
        // The type's natural size wins. A type without one takes the column's size if it is fixed,
        // and 0 if it is variable, so that field() accepts a variable value of any length, even an
        // empty one.
        layout.size = static_cast<std::uint32_t>(c.fixedLength && natural == 0 ? c.size : natural);
        m_layout.push_back(layout);
    }
}

void RowDecoder::bad(const std::string& what) const {
    m_db->bad(rowName(m_where) + ": " + what);
}

void RowDecoder::badColumn(std::size_t column, const char* problem) const {
    bad("column '" + m_table->columns[column].name + "' " + problem);
}

// Each check comes before the reads that rely on it. The location is stored first because bad()
// names the row from it. After a throw the members are a mix of old and new, so another reset()
// must succeed before anything is decoded.
void RowDecoder::reset(const std::uint8_t* row, std::size_t size, RowLocation where) {
    m_row = row;
    m_size = size;
    m_where = where;
    namespace r = format::row;
    if (size < r::ColumnCountSize) {
        bad("the row is too short");
    }
    m_columnCount = u16(row);
    // Rounded up to whole bytes: 8 columns take 1 byte, 9 take 2.
    const std::size_t maskSize = (m_columnCount + 7u) / 8u;
    if (r::ColumnCountSize + maskSize > size) {
        bad("the row's null mask does not fit in the row");
    }
    m_mask = size - maskSize;
    // The table's definition, not the row, tells whether a variable-column table is there to be
    // read.
    m_hasVariable = m_table->varColumnSlots > 0;
    if (!m_hasVariable) {
        m_varCount = 0;
        m_fixedEnd = m_mask;
        return;
    }
    // Room for the smallest table, with no slots, must be certain before the slot count is read
    // from just below the mask.
    if (r::ColumnCountSize + r::VarCountSize + r::OffsetSize + maskSize > size) {
        bad("the row's variable-column table does not fit in the row");
    }
    m_varCount = u16(row + m_mask - r::VarCountSize);
    // The count, the end offset and one offset per slot.
    const std::size_t tableSize = r::VarCountSize + r::OffsetSize * (1 + static_cast<std::size_t>(m_varCount));
    if (r::ColumnCountSize + tableSize > m_mask) {
        bad("the row's variable-column table does not fit in the row");
    }
    // With a 40-byte row, a 2-byte mask and 3 slots, the mask is at 38, the entries of slots 0, 1
    // and 2 at 34, 32 and 30, and the end of data at 28. A slot ends where the entry below it
    // says, so the last slot ends at the end of data.
    m_slotTable = m_mask - r::VarCountSize - r::OffsetSize;
    const std::size_t eodPosition = m_mask - tableSize;
    m_varEnd = u16(row + eodPosition);
    if (m_varEnd < r::FixedArea || m_varEnd > eodPosition) {
        bad("the row's end-of-data offset is out of range");
    }
    // The variable data begins where the fixed area stops, so slot 0's start marks that end;
    // without slots the end of data does.
    m_fixedEnd = m_varCount > 0 ? u16(row + m_slotTable) : m_varEnd;
    if (m_fixedEnd < r::FixedArea || m_fixedEnd > m_varEnd) {
        bad("the row's first variable offset is out of range");
    }
}

bool RowDecoder::isNull(std::size_t column) const {
    const Column& c = m_table->columns[column];
    // A Boolean's mask bit is its value, not a sign of null.
    if (c.type == ColumnType::Boolean) {
        return false;
    }
    return !field(column).present;
}

// Long value header (12 bytes), then the data inline, in one LVAL row, or in a chain of LVAL rows
// that each start with a row pointer to the next part.
void RowDecoder::appendLongValue(const Field& f, std::string& out) const {
    namespace lv = format::longValue;
    if (f.size < lv::HeaderSize) {
        bad("a long value header is too short");
    }
    // One word carries both the length and the storage kind.
    const std::uint32_t word = u32(f.data);
    const std::size_t length = word & lv::LengthMask;
    const std::uint32_t kind = word & lv::KindMask;
    if (kind == lv::KindInline) {
        if (lv::HeaderSize + length > f.size) {
            bad("an inline long value is longer than its room in the row");
        }
        out.append(reinterpret_cast<const char*>(f.data + lv::HeaderSize), length);
        return;
    }
    if (length > m_db->file->size()) {
        bad("a long value claims more bytes than the file holds");
    }
    Page page;
    std::uint32_t pointer = u32(f.data + lv::Pointer);
    if (kind == lv::KindSingle) {
        const RowSpan span = m_db->pointedRow(pointer, format::page::LvalOwner, page, "a long value");
        // The row may be longer than the value; only `length` bytes are taken.
        if (static_cast<std::size_t>(span.end - span.start) < length) {
            bad("a long value is longer than the row that holds it");
        }
        out.append(reinterpret_cast<const char*>(page.data() + span.start), length);
        return;
    }
    if (kind != lv::KindChained) {
        bad("a long value has an unknown storage kind");
    }
    // A chain row may hold a pointer and no data, which leaves `remaining` as it was, so the
    // length alone would not end a loop.
    std::unordered_set<std::uint32_t> visited;
    std::size_t remaining = length;
    while (remaining > 0) {
        if (pointer == 0) {
            bad("a long value's chain ends before its length is reached");
        }
        if (!visited.insert(pointer).second) {
            bad("a long value's chain loops");
        }
        const RowSpan span = m_db->pointedRow(pointer, format::page::LvalOwner, page, "a long value");
        if (static_cast<std::size_t>(span.end - span.start) < lv::ChainPointerSize) {
            bad("a long value's chain holds a row that is too short");
        }
        // The next pointer is taken now, since the next pointedRow() call reuses `page`.
        pointer = u32(page.data() + span.start);
        const std::size_t available = span.end - span.start - lv::ChainPointerSize;
        // The last row may hold more than is still due: with 100 bytes remaining and 300
        // available, 100 are taken.
        const std::size_t take = std::min(available, remaining);
        out.append(reinterpret_cast<const char*>(page.data() + span.start + lv::ChainPointerSize), take);
        remaining -= take;
    }
}

Value RowDecoder::value(std::size_t column) const {
    const Column& c = m_table->columns[column];
    Value v;
    if (c.type == ColumnType::Boolean) {
        v.kind = Value::Kind::Integer;
        // A row with fewer mask bits than the column's number needs reads as 0.
        v.integer = c.number < m_columnCount && maskBit(c.number) ? 1 : 0;
        return v;
    }
    const Field f = field(column);
    if (!f.present) {
        return v;
    }
    // field() has checked that the value has at least its type's natural size, so the fixed-width
    // reads below stay inside it.
    switch (c.type) {
    case ColumnType::Byte:
        return Value::ofInteger(f.data[0]);
    case ColumnType::Integer:
        // The cast to a signed type restores the sign: 0xFFFF becomes -1.
        return Value::ofInteger(static_cast<std::int16_t>(u16(f.data)));
    case ColumnType::Long:
        return Value::ofInteger(static_cast<std::int32_t>(u32(f.data)));
    case ColumnType::Money:
        v.kind = Value::Kind::Money;
        v.integer = static_cast<std::int64_t>(format::u64(f.data));
        // Money is stored as a count of ten-thousandths, so 12345 is 1.2345. The text is made from
        // the integer, free of the double's rounding.
        v.real = static_cast<double>(v.integer) / 10000.0;
        appendMoney(v.integer, v.text);
        return v;
    case ColumnType::Single:
        v.kind = Value::Kind::Float;
        v.real = format::f32(f.data);
        appendSingle(format::f32(f.data), v.text); // a Single shows as few digits as it holds
        return v;
    case ColumnType::Double:
        v.kind = Value::Kind::Float;
        v.real = format::f64(f.data);
        return v;
    case ColumnType::DateTime:
        v.kind = Value::Kind::DateTime;
        v.real = format::f64(f.data);
        appendDateTime(v.real, v.text);
        return v;
    case ColumnType::Guid:
        v.kind = Value::Kind::Guid;
        appendGuid(f.data, v.text);
        return v;
    case ColumnType::Numeric:
        v.kind = Value::Kind::Numeric;
        appendNumeric(f.data, c.scale, v.text);
        v.real = std::strtod(v.text.c_str(), nullptr);
        return v;
    case ColumnType::Text:
        v.kind = Value::Kind::Text;
        appendJetText(f.data, f.size, v.text);
        return v;
    case ColumnType::Memo: {
        // The parts are joined before decoding, since a chain may split the text at any byte.
        std::string raw;
        appendLongValue(f, raw);
        v.kind = Value::Kind::Text;
        appendJetText(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), v.text);
        return v;
    }
    case ColumnType::Ole:
        v.kind = Value::Kind::Bytes;
        appendLongValue(f, v.bytes);
        return v;
    default:
        v.kind = Value::Kind::Bytes;
        v.bytes.assign(reinterpret_cast<const char*>(f.data), f.size);
        return v;
    }
}

RowDecoder::FixedField RowDecoder::fixedField(std::size_t column) const {
    const Column& c = m_table->columns[column];
    // field() reads such a column as null, but an update in place needs bytes to write to, so here
    // it is an error.
    if (c.number >= m_columnCount) {
        throw Error(m_db->name + ": " + rowName(m_where) + " was written before column '" + c.name +
                    "' was added and has no room for it");
    }
    const std::size_t offset = format::row::FixedArea + static_cast<std::size_t>(c.fixedOffset);
    if (offset + rowdecoder::naturalSize(c.type) > m_fixedEnd) {
        bad("column '" + c.name + "' lies outside the row's fixed area");
    }
    FixedField result;
    result.valueOffset = offset;
    // Column number 10 has its bit in byte 1 of the mask, as bit 2 (0x04).
    result.maskOffset = m_mask + c.number / 8u;
    result.maskBit = static_cast<std::uint8_t>(1u << (c.number % 8u));
    // A null column is no error: its offsets are filled in just the same.
    result.present = maskBit(c.number);
    return result;
}

} // namespace varzelun::jet
