// Inserting, changing and deleting rows of an existing table through the pager.
#include "RowWriter.h"

#include "FieldEncoder.h"
#include "IndexLookup.h"
#include "IndexPageCache.h"
#include "IndexWriter.h"
#include "RowDecoder.h"
#include "ValueFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <span>

namespace varzelun::jet {

namespace {

using format::u16;
using format::u32;

using format::put16;
using format::put32;

std::uint32_t rowPointer(RowLocation where) {
    return format::rowPointer(where.page, where.slot);
}

// The GUID of `bytes` (16, as stored) in its display form, for an index key.
Value guidValue(const std::string& bytes) {
    std::string text;
    appendGuid(reinterpret_cast<const std::uint8_t*>(bytes.data()), text);
    return Value::ofGuid(std::move(text));
}

// A type with no natural size takes its size from the column definition when it is fixed-length.
// Without that, such a column would count as zero bytes in the frame, in the bounds check of
// decode() and in what it copies.
std::size_t storedSize(const Column& column) {
    const std::size_t natural = rowdecoder::naturalSize(column.type);
    return column.fixedLength && natural == 0 ? column.size : natural;
}

// A Boolean is fixed-length but lives only in its null-mask bit, so it takes no room in the fixed
// area and encode() copies no bytes for it.
bool hasFixedBytes(const Column& column) {
    return column.fixedLength && column.type != ColumnType::Boolean;
}

} // namespace

// The frame of every row of `table`: the column count it stores (the definition's, or one more than
// its highest column number), its fixed area's size, and the length of a row whose every column is
// null: column count, fixed area, variable part (slot offsets, end offset, slot count) and null mask.
RowWriter::Frame RowWriter::frameOf(const Table& table) {
    Frame frame;
    frame.count = table.maxColumns;
    for (const Column& c : table.columns) {
        // The null mask needs a bit for the highest column number, which can lie beyond the
        // definition's count: with a count of 5 and a column numbered 7, the row stores 8.
        frame.count = std::max<std::uint16_t>(frame.count, static_cast<std::uint16_t>(c.number + 1));
        if (hasFixedBytes(c)) {
            // The area ends where the furthest column ends, which is not the sum of the sizes,
            // since offsets may leave gaps. A 4-byte column at offset 0 and an 8-byte one at
            // offset 10 give 18, not 12.
            frame.fixedSize = std::max<std::size_t>(frame.fixedSize, c.fixedOffset + storedSize(c));
        }
    }
    const std::size_t slots = table.varColumnSlots;
    const std::size_t variablePart = slots > 0 ? format::row::OffsetSize * (2u + slots) : 0;
    // The mask takes one bit per column, rounded up to whole bytes: 10 columns need (10 + 7) / 8 =
    // 2. With no variable slots the whole variable part is absent, its slot count included, and
    // decode() and encode() both depend on that.
    frame.nullRowLength = format::row::ColumnCountSize + frame.fixedSize + variablePart + (frame.count + 7u) / 8u;
    return frame;
}

// The frame has to be ready before the row pages, which take the all-null length as their shortest
// row; the members' order in the class ensures it. The table is held by reference, so it must
// outlive the writer.
RowWriter::RowWriter(Database::Impl& db, Pager& pager, const Table& table)
    : m_db(db), m_pager(pager), m_table(table), m_frame(frameOf(table)), m_longValues(db, pager, table),
      m_rows(db, pager, {table.tdefPage, table.ownedPagesMap, table.freeSpaceMap}, m_frame.nullRowLength) {}

void RowWriter::gone(RowLocation where) const {
    throw Error(m_db.name + ": the row at page " + std::to_string(where.page) + " row " + std::to_string(where.slot) +
                " of table '" + m_table.name +
                "' is no longer there (the file was changed by another program); nothing was written");
}

// The slot must be a live row of this table: on one of its data pages, not deleted, not an overflow
// target (those are reached through their slot). An overflow row is followed once.
RowWriter::Place RowWriter::locate(RowLocation where) const {
    if (const std::optional<Place> place = findLive(where)) {
        return *place;
    }
    gone(where);
}

// Tests run from cheap to specific, and each guards the next: the page number must be in range
// before the page is read, and the page must be a data page of this table before its slot
// directory means anything. A stale location therefore gives nullopt, while a broken overflow
// pointer throws.
std::optional<RowWriter::Place> RowWriter::findLive(RowLocation where) const {
    if (where.page == 0 || where.page >= m_pager.pageCount()) {
        return std::nullopt;
    }
    const Page& home = m_pager.read(where.page);
    if (home[format::page::Type] != format::page::TypeData ||
        u32(home.data() + format::page::Owner) != m_table.tdefPage ||
        where.slot >= m_db.rowCount(home.data(), where.page)) {
        return std::nullopt;
    }
    const RowSpan span = m_db.rowSpan(home.data(), where.page, where.slot);
    // This one flag covers two cases: a deleted row, which carries both flags, and an overflow
    // target, which carries this one alone.
    if (span.flags & format::page::SkipFlag) {
        return std::nullopt;
    }
    Place place{where, where, false};
    if (span.flags & format::page::OverflowFlag) {
        const std::uint32_t pointer = u32(home.data() + span.start);
        Page target;
        const RowSpan targetSpan = m_db.pointedRow(pointer, m_table.tdefPage, target, "an overflow row");
        // The comparison is with the exact flag value, not a bit test, so a target that is deleted
        // or is itself an overflow row is refused. This keeps the chain to one hop, which Place
        // relies on with its single data location.
        if (targetSpan.flags != format::page::SkipFlag) {
            m_db.bad("page " + std::to_string(where.page) + " row " + std::to_string(where.slot) +
                     ": an overflow row points at a row that is not its overflow target");
        }
        place.data = RowLocation{format::pointerPage(pointer), format::pointerRow(pointer)};
        place.moved = true;
    }
    return place;
}

// The bytes are returned as a copy, so callers can still read the old row after they have staged
// changes to its page. Empty bounds are refused as well as reversed ones, since even an all-null
// row has a column count and a mask.
std::vector<std::uint8_t> RowWriter::rowBytes(RowLocation data) const {
    const Page& page = m_pager.read(data.page);
    const RowSpan span = m_db.rowSpan(page.data(), data.page, data.slot);
    if (span.start >= span.end || span.end > format::PageSize) {
        m_db.bad("page " + std::to_string(data.page) + " row " + std::to_string(data.slot) +
                 ": the row's bounds are out of range");
    }
    return {page.begin() + span.start, page.begin() + span.end};
}

// Splits a row by its own stored counts, which may be smaller than the definition's when the row
// is older than a column. The tail is read backwards from the null mask: slot count, the offset of
// slot 0, of slot 1 and so on, then the end offset. With two slots and 2-byte entries these sit at
// mask - 2, - 4, - 6 and - 8.
RowWriter::Fields RowWriter::decode(const std::vector<std::uint8_t>& row, RowLocation where) const {
    namespace r = format::row;
    RowDecoder check(m_db, m_table);
    check.reset(row.data(), row.size(), where); // throws on an impossible frame
    const std::uint8_t* bytes = row.data();
    const std::uint16_t count = u16(bytes);
    const std::size_t mask = row.size() - (count + 7u) / 8u;
    std::size_t fixedEnd = mask;
    std::uint16_t varCount = 0;
    std::size_t slotTable = 0;
    std::size_t varEnd = 0;
    if (m_table.varColumnSlots > 0) {
        varCount = u16(bytes + mask - r::VarCountSize);
        slotTable = mask - r::VarCountSize - r::OffsetSize;
        varEnd = u16(bytes + mask - r::VarCountSize - r::OffsetSize * (1 + static_cast<std::size_t>(varCount)));
        // The fixed area has no stored length: it ends where the first variable value starts, or
        // at the end offset when the row has no slots.
        fixedEnd = varCount > 0 ? u16(bytes + slotTable) : varEnd;
    }
    const auto bad = [&](const Column& c) {
        m_db.bad("page " + std::to_string(where.page) + " row " + std::to_string(where.slot) + ": column '" + c.name +
                 "' lies outside the row");
    };
    Fields fields(m_table.columns.size());
    for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
        const Column& c = m_table.columns[i];
        // A set mask bit means the column has a value. Column 10 is bit 2 of mask byte 1. A number
        // at or past the stored count has no bit in this row, so it must be ruled out before the
        // mask is read, and the column counts as null.
        if (c.number >= count || !((bytes[mask + c.number / 8u] >> (c.number % 8u)) & 1u)) {
            continue;
        }
        if (c.type == ColumnType::Boolean) {
            // An empty but present field stands for Yes; No is the same as null here. encode()
            // turns presence back into the mask bit.
            fields[i].emplace();
        } else if (c.fixedLength) {
            const std::size_t offset = r::FixedArea + c.fixedOffset;
            if (offset + storedSize(c) > fixedEnd) {
                bad(c);
            }
            fields[i].emplace(bytes + offset, bytes + offset + storedSize(c));
        } else if (c.varIndex < varCount) {
            // A value's end is the next entry down, which is the start of the following slot or,
            // for the last slot, the end offset. That is why no lengths are stored and why equal
            // neighbours mean an empty value.
            const std::size_t entry = slotTable - r::OffsetSize * static_cast<std::size_t>(c.varIndex);
            const std::size_t start = u16(bytes + entry);
            const std::size_t end = u16(bytes + entry - r::OffsetSize);
            if (start < r::FixedArea || start > end || end > varEnd) {
                bad(c);
            }
            fields[i].emplace(bytes + start, bytes + end);
        }
    }
    return fields;
}

// Row layout as RowDecoder.h gives it, with N = the definition's column count and V = its variable
// slot count; deleted columns keep empty slots and clear mask bits.
template <typename FieldList> std::size_t RowWriter::encodedLength(const FieldList& fields) const {
    std::size_t varData = 0;
    for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
        const Column& c = m_table.columns[i];
        if (!c.fixedLength) {
            if (m_table.varColumnSlots == 0 || c.varIndex >= m_table.varColumnSlots) {
                m_db.bad("the definition of table '" + m_table.name + "' gives column '" + c.name +
                         "' a variable slot beyond its slot count");
            }
            varData += fields[i] ? fields[i]->size() : 0;
        }
    }
    return m_frame.nullRowLength + varData;
}

template <typename FieldList> std::vector<std::uint8_t> RowWriter::encode(const FieldList& fields) const {
    std::vector<std::uint8_t> row;
    encode(fields, row);
    return row;
}

// Builds the row from both ends: count and fixed area from the front, mask and slot table from the
// back, with the variable data filling the middle exactly. The length check comes before the
// output is touched. The slot spans point into the caller's fields, which must stay unchanged
// until this returns.
template <typename FieldList> void RowWriter::encode(const FieldList& fields, std::vector<std::uint8_t>& row) const {
    namespace r = format::row;
    const std::size_t length = encodedLength(fields);
    if (length > MaxRowLength) {
        throw Error(m_db.name + ": a row of table '" + m_table.name + "' would need " + std::to_string(length) +
                    " bytes; a row holds at most " + std::to_string(MaxRowLength) + "; nothing was written");
    }
    const std::uint16_t count = m_frame.count;
    const std::size_t fixedSize = m_frame.fixedSize;
    const std::uint16_t slots = m_table.varColumnSlots;
    // Zeroing does real work: null columns keep a clear mask bit and zero bytes in the fixed area,
    // and the mask bits below are only ever set.
    row.assign(length, 0);
    std::uint8_t* mask = row.data() + length - (count + 7u) / 8u;
    put16(row.data(), count);
    std::vector<std::span<const std::uint8_t>>& slotData = m_slotData;
    slotData.assign(slots, {});
    for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
        const Column& c = m_table.columns[i];
        if (!fields[i]) {
            continue;
        }
        mask[c.number / 8u] |= static_cast<std::uint8_t>(1u << (c.number % 8u));
        if (hasFixedBytes(c)) {
            std::copy(fields[i]->begin(), fields[i]->end(),
                      row.begin() + static_cast<std::ptrdiff_t>(r::FixedArea + c.fixedOffset));
        } else if (!c.fixedLength) {
            slotData[c.varIndex] = {fields[i]->data(), fields[i]->size()};
        }
    }
    if (slots == 0) {
        return;
    }
    std::uint8_t* slotCount = mask - r::VarCountSize;
    put16(slotCount, slots);
    std::size_t at = r::ColumnCountSize + fixedSize;
    // Every slot gets an offset, also one whose column is null or deleted; it repeats the running
    // position. Values of 5, 0 and 3 bytes starting at 10 give the offsets 10, 15 and 15, with 18
    // as the end offset.
    for (std::size_t slot = 0; slot < slots; ++slot) {
        put16(slotCount - r::OffsetSize * (slot + 1), at);
        std::copy(slotData[slot].begin(), slotData[slot].end(), row.begin() + static_cast<std::ptrdiff_t>(at));
        at += slotData[slot].size();
    }
    put16(slotCount - r::OffsetSize * (slots + 1u), at);
}

// Only the sign of the delta matters: the count moves by one either way, and a stored count of
// zero stays at zero instead of wrapping round to the largest 32-bit number.
void RowWriter::adjustRowCount(int delta) {
    Page& tdef = m_pager.write(m_table.tdefPage);
    const std::uint32_t count = u32(tdef.data() + format::tdef::RowCount);
    const std::uint32_t adjusted = delta < 0 ? (count > 0 ? count - 1 : 0) : count + 1;
    put32(tdef.data() + format::tdef::RowCount, adjusted);
}

// ---------------------------------------------------------------------------------------------------
// The three writes.

RowLocation RowWriter::insert(const std::vector<Value>& values) {
    if (values.size() != m_table.columns.size()) {
        throw Error(m_db.name + ": a row of table '" + m_table.name + "' needs " +
                    std::to_string(m_table.columns.size()) + " values, not " + std::to_string(values.size()));
    }
    // 1. Encode every value: all checks come before anything is staged.
    std::vector<EncodedField>& encoded = m_encoded;
    encoded.resize(values.size());
    std::optional<std::uint32_t> autoNumber;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Column& c = m_table.columns[i];
        if (c.autoNumber && c.type == ColumnType::Long && !values[i].isNull()) {
            // A number given for a Long auto-number (a copied row keeps its own): the next ones follow it.
            if (values[i].kind != Value::Kind::Integer || values[i].integer < 1) {
                throw Error(m_db.name + ": column '" + c.name + "' of table '" + m_table.name +
                            "' is an auto-number; its value is a number from 1 up");
            }
            encodeField(m_table, c, values[i], encoded[i]);
            const std::uint32_t last = u32(m_pager.read(m_table.tdefPage).data() + format::tdef::AutoNumber);
            // The stored last number never goes back. With 40 stored, a given 12 leaves 40, while
            // a given 57 makes 57 the last number, so the next generated one is 58.
            autoNumber = std::max(last, static_cast<std::uint32_t>(values[i].integer));
            continue;
        }
        if (c.autoNumber) {
            if (!values[i].isNull()) {
                throw Error(m_db.name + ": column '" + c.name + "' of table '" + m_table.name +
                            "' is an auto-number; its value is given by the database");
            }
            EncodedField& field = encoded[i];
            // The encoded fields are reused from one insert to the next, so both marks are set
            // here explicitly; this branch does not go through encodeField().
            field.present = true;
            field.longValue = false;
            if (c.type == ColumnType::Long) {
                const std::uint32_t last = u32(m_pager.read(m_table.tdefPage).data() + format::tdef::AutoNumber);
                // This is the largest signed 32-bit number, so one more would no longer fit a Long
                // as a positive value.
                if (last >= 0x7FFFFFFF) {
                    throw Error(m_db.name + ": the auto-numbers of table '" + m_table.name + "' are used up");
                }
                autoNumber = last + 1;
                field.bytes.resize(4);
                put32(reinterpret_cast<std::uint8_t*>(field.bytes.data()), *autoNumber);
            } else if (c.type == ColumnType::Guid) {
                std::random_device random;
                field.bytes.resize(16);
                for (std::size_t b = 0; b < 16; b += 4) {
                    put32(reinterpret_cast<std::uint8_t*>(field.bytes.data() + b), random());
                }
                // A GUID's third group is stored low byte first, so its version digit is in byte
                // 7, not 6; the next line puts the variant in the top two bits of byte 8. A random
                // A3 becomes 43, and F1 becomes B1.
                field.bytes[7] = static_cast<char>((field.bytes[7] & 0x0F) | 0x40); // version 4
                field.bytes[8] = static_cast<char>((field.bytes[8] & 0x3F) | 0x80);
            } else {
                throw Error(m_db.name + ": column '" + c.name + "' of table '" + m_table.name +
                            "' is an auto-number of an unknown kind; rows cannot be added");
            }
            continue;
        }
        encodeField(m_table, c, values[i], encoded[i]);
    }
    // The index entries, and the unique indexes' check.
    IndexWriter& indexes = m_db.indexPages->writer(m_db, m_table);
    // The keys look at the indexed columns alone: only those are copied.
    std::vector<Value>& keyed = m_keyed;
    keyed.assign(values.size(), Value{});
    for (const std::size_t i : indexes.indexedColumns()) {
        if (m_table.columns[i].autoNumber && values[i].isNull()) {
            keyed[i] = autoNumber ? Value::ofInteger(*autoNumber) : guidValue(encoded[i].bytes);
        } else {
            keyed[i] = values[i];
        }
    }
    IndexWriter::Keys& keys = m_keys;
    indexes.keys(keyed, keys);
    // No location is passed, as the new row has none yet and so no existing entry can be its own.
    // This has to come before the long values are stored, which is the first step that stages
    // anything.
    indexes.requireUnique(keys, keyed, std::nullopt);
    // 2. Long values, then the row, from the encoded bytes where they lie.
    static constexpr std::array<std::uint8_t, format::longValue::HeaderSize> NoHeaderYet{};
    std::vector<std::optional<std::span<const std::uint8_t>>>& fields = m_fields;
    fields.assign(values.size(), std::nullopt);
    std::vector<std::vector<std::uint8_t>>& headers = m_headers; // of the long values, which fields point into
    headers.clear();
    headers.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (encoded[i].present && !encoded[i].longValue) {
            // The field is a view of the encoded bytes, not a copy, so the encoded values must not
            // change before the row is built.
            fields[i].emplace(reinterpret_cast<const std::uint8_t*>(encoded[i].bytes.data()), encoded[i].bytes.size());
        } else if (encoded[i].longValue) {
            // Each long value first counts as a bare header, so the row length passed to the first
            // store() already has room for the headers of those still to come.
            fields[i].emplace(NoHeaderYet);
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (encoded[i].longValue) {
            // The length is worked out anew for each value, because the header returned for an
            // earlier one has by then replaced its placeholder. The headers are kept until the row
            // is encoded, since the fields only point at their bytes.
            headers.push_back(m_longValues.store(m_table.columns[i], encoded[i].bytes, encodedLength(fields)));
            fields[i].emplace(headers.back());
        }
    }
    encode(fields, m_row);
    // The row is placed before the index entries are added because each entry needs its final
    // location.
    const RowLocation where = m_rows.add(m_row, 0);
    for (std::size_t r = 0; r < keys.size(); ++r) {
        // An index without a key for this row gets no entry; remove() skips it in the same way.
        if (keys[r]) {
            indexes.insert(r, *keys[r], where);
        }
    }
    // 3. The definition's row count and last auto-number.
    adjustRowCount(+1);
    if (autoNumber) {
        put32(m_pager.write(m_table.tdefPage).data() + format::tdef::AutoNumber, *autoNumber);
    }
    return where;
}

// Encodes first, so that a bad value fails before the row is looked up, then moves the index
// entries, then changes the bytes. Two ways lead on: a fixed column the row already stores is
// patched in place, and anything else is decoded, changed and encoded again, which may move the
// row.
void RowWriter::update(RowLocation where, std::size_t column, const Value& value) {
    if (column >= m_table.columns.size()) {
        throw Error(m_db.name + ": table '" + m_table.name + "' has no such column");
    }
    const Column& target = m_table.columns[column];
    if (target.autoNumber) {
        throw Error(m_db.name + ": column '" + target.name + "' of table '" + m_table.name +
                    "' is an auto-number; it cannot be changed");
    }
    const EncodedField encoded = encodeField(m_table, target, value);

    const Place place = locate(where);
    const std::vector<std::uint8_t> row = rowBytes(place.data);
    // The old keys come from the copied row, and the entries name the home slot, so this step is
    // the same whether the row later stays or moves.
    updateIndexes(row, place, column, value);

    // A fixed value the row already has room for changes in place: its bytes and its mask bit.
    if (target.fixedLength && target.number < u16(row.data())) {
        RowDecoder decoder(m_db, m_table);
        decoder.reset(row.data(), row.size(), place.data);
        const RowDecoder::FixedField field = decoder.fixedField(column);
        const Page& page = m_pager.read(place.data.page);
        const RowSpan span = m_db.rowSpan(page.data(), place.data.page, place.data.slot);
        std::uint8_t* bytes = m_pager.write(place.data.page).data() + span.start;
        if (hasFixedBytes(target) && encoded.present) {
            std::memcpy(bytes + field.valueOffset, encoded.bytes.data(), encoded.bytes.size());
        }
        // Setting null only clears the bit and leaves the old value bytes where they are; readers
        // go by the mask. For a Boolean this bit is the whole change.
        bytes[field.maskOffset] = static_cast<std::uint8_t>(
            encoded.present ? (bytes[field.maskOffset] | field.maskBit) : (bytes[field.maskOffset] & ~field.maskBit));
        return;
    }

    // Otherwise the row is rewritten.
    Fields fields = decode(row, place.data);
    if (target.type == ColumnType::Memo || target.type == ColumnType::Ole) {
        // The old field holds the header that leads to the stored long value, so it must be freed
        // before the field is reset.
        if (fields[column]) {
            m_longValues.free(target, *fields[column]);
        }
        fields[column].reset();
        if (encoded.present) {
            // A zero header holds the place, so that the length given to store() includes it, as
            // in insert().
            fields[column].emplace(format::longValue::HeaderSize, 0);
            fields[column] = m_longValues.store(target, encoded.bytes, encodedLength(fields));
        }
    } else if (encoded.present) {
        fields[column].emplace(encoded.bytes.begin(), encoded.bytes.end());
    } else {
        fields[column].reset();
    }
    const std::vector<std::uint8_t> rewritten = encode(fields);
    // A replaced row keeps its flags, so one that had already moved stays marked as an overflow
    // target. A false result has staged nothing, which leaves the old copy intact for the move
    // below.
    if (m_rows.replace(place.data, rewritten)) {
        return;
    }
    // No room on its page: the row moves, and its slot points at the new copy.
    const RowLocation moved = m_rows.add(rewritten, format::page::SkipFlag);
    // An earlier overflow copy is dropped, as the home slot is about to name the new one. A row
    // moving for the first time has no such copy: its bytes in the home slot are replaced by the
    // pointer.
    if (place.moved) {
        m_rows.remove(place.data);
    }
    std::vector<std::uint8_t> pointer(format::RowPointerSize);
    put32(pointer.data(), rowPointer(moved));
    m_rows.set(place.home, format::page::OverflowFlag, pointer);
}

// The values of the row's indexed columns (the others null: no key needs them).
std::vector<Value> RowWriter::indexedValues(const std::vector<std::uint8_t>& row, const Place& place,
                                            const IndexWriter& indexes) const {
    RowDecoder decoder(m_db, m_table);
    decoder.reset(row.data(), row.size(), place.home);
    std::vector<Value> values(m_table.columns.size());
    for (const std::size_t column : indexes.indexedColumns()) {
        values[column] = decoder.value(column);
    }
    return values;
}

// Moves the row's entries in the indexes that hold `column` from its old value to `value`. The unique
// indexes are checked before any entry changes.
void RowWriter::updateIndexes(const std::vector<std::uint8_t>& row, const Place& place, std::size_t column,
                              const Value& value) {
    const Column& target = m_table.columns[column];
    // Indexes list column numbers, which need not match positions in the column list, so the
    // search uses the number. A column in no index ends the work here.
    const bool indexed = std::any_of(m_table.indexes.begin(), m_table.indexes.end(), [&](const Index& index) {
        return std::find(index.columnNumbers.begin(), index.columnNumbers.end(), target.number) !=
               index.columnNumbers.end();
    });
    if (!indexed) {
        return;
    }
    IndexWriter& indexes = m_db.indexPages->writer(m_db, m_table);
    std::vector<Value> values = indexedValues(row, place, indexes);
    const IndexWriter::Keys before = indexes.keys(values);
    values[column] = value;
    const IndexWriter::Keys after = indexes.keys(values);
    // Unchanged keys are left empty so that the unique check looks only at keys that are new. The
    // row's own home is passed along with them, to tell its existing entries from those of other
    // rows.
    IndexWriter::Keys added(after.size()); // the new keys of the indexes whose entry changes
    for (std::size_t r = 0; r < after.size(); ++r) {
        if (after[r] != before[r]) {
            added[r] = after[r];
        }
    }
    indexes.requireUnique(added, values, place.home);
    for (std::size_t r = 0; r < after.size(); ++r) {
        if (after[r] == before[r]) {
            continue;
        }
        // Either side can be missing: a key that appears is only inserted, one that disappears is
        // only removed, and a changed one loses its old entry before it gets the new.
        if (before[r]) {
            indexes.remove(r, *before[r], place.home);
        }
        if (after[r]) {
            indexes.insert(r, *after[r], place.home);
        }
    }
}

bool RowWriter::holds(const Place& place, std::size_t column, const Value& value) const {
    const std::vector<std::uint8_t> row = rowBytes(place.data);
    RowDecoder decoder(m_db, m_table);
    decoder.reset(row.data(), row.size(), place.home);
    return decoder.value(column) == value;
}

void RowWriter::holdsOther(RowLocation where, std::size_t column, const Value& value) const {
    throw Error(m_db.name + ": the row at page " + std::to_string(where.page) + " row " + std::to_string(where.slot) +
                " of table '" + m_table.name + "' no longer holds " + m_table.columns[column].name + " " +
                value.displayText() + " (the file was changed by another program); nothing was written");
}

RowLocation RowWriter::expect(RowLocation where, std::size_t keyColumn, const Value& key) {
    if (const std::optional<RowLocation> found = find(where, keyColumn, key)) {
        return *found;
    }
    // find() does not say why it failed, so the slot is looked at again to choose the message: no
    // live row there, or a live row with another value.
    if (!findLive(where)) {
        gone(where);
    }
    holdsOther(where, keyColumn, key);
}

bool RowWriter::holdsAt(RowLocation where, std::size_t keyColumn, const Value& key) const {
    if (keyColumn >= m_table.columns.size()) {
        throw Error(m_db.name + ": table '" + m_table.name + "' has no such column");
    }
    const std::optional<Place> place = findLive(where);
    return place && holds(*place, keyColumn, key);
}

std::optional<RowLocation> RowWriter::find(RowLocation where, std::size_t keyColumn, const Value& key) {
    if (keyColumn >= m_table.columns.size()) {
        throw Error(m_db.name + ": table '" + m_table.name + "' has no such column");
    }
    const std::optional<Place> place = findLive(where);
    if (place && holds(*place, keyColumn, key)) {
        return where;
    }
    // What the index names is only a candidate: it must be a live row and hold the key in its own
    // bytes before it is returned. A result equal to the first location is skipped, since that one
    // has just failed the same test.
    if (const auto found = findByUniqueKey(m_db, m_table, keyColumn, key); found && !(*found == where)) {
        if (const std::optional<Place> moved = findLive(*found); moved && holds(*moved, keyColumn, key)) {
            return *found;
        }
    }
    return std::nullopt;
}

Value RowWriter::value(RowLocation where, std::size_t column) const {
    if (column >= m_table.columns.size()) {
        throw Error(m_db.name + ": table '" + m_table.name + "' has no such column");
    }
    const Place place = locate(where);
    const std::vector<std::uint8_t> row = rowBytes(place.data);
    RowDecoder decoder(m_db, m_table);
    decoder.reset(row.data(), row.size(), place.home);
    return decoder.value(column);
}

void RowWriter::expectAt(RowLocation where, std::size_t column, const Value& value) {
    if (column >= m_table.columns.size()) {
        throw Error(m_db.name + ": table '" + m_table.name + "' has no such column");
    }
    // A missing row already throws inside locate(), so the message about another value is given
    // only for a row that is there.
    if (!holds(locate(where), column, value)) {
        holdsOther(where, column, value);
    }
}

// Everything needed later is read first: the fields for their long-value headers and the row copy
// for its index keys. Decoding up front also means that a malformed row throws before anything is
// staged.
void RowWriter::remove(RowLocation where) {
    const Place place = locate(where);
    const std::vector<std::uint8_t> row = rowBytes(place.data);
    const Fields fields = decode(row, place.data);
    if (!m_table.indexes.empty()) {
        IndexWriter& indexes = m_db.indexPages->writer(m_db, m_table);
        const IndexWriter::Keys keys = indexes.keys(indexedValues(row, place, indexes));
        for (std::size_t r = 0; r < keys.size(); ++r) {
            if (keys[r]) {
                // Entries are removed under the home location, the one insert() and
                // updateIndexes() gave them, even when the bytes lie elsewhere.
                indexes.remove(r, *keys[r], place.home);
            }
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const ColumnType type = m_table.columns[i].type;
        if (fields[i] && (type == ColumnType::Memo || type == ColumnType::Ole)) {
            m_longValues.free(m_table.columns[i], *fields[i]);
        }
    }
    // A moved row occupies two slots, and both must go; otherwise its overflow copy would remain
    // with no slot pointing at it.
    if (place.moved) {
        m_rows.remove(place.data);
    }
    m_rows.remove(place.home);
    adjustRowCount(-1);
}

} // namespace varzelun::jet
