// Row writes to one table of an existing database, staged through the pager: inserting a row,
// changing one column of a row, deleting a row. Database::Change is its public face.
//
//   RowWriter writer(db, pager, table);
//   const RowLocation where = writer.insert(values);   // one Value per column, Value::null() for none
//   writer.update(where, column, Value::ofText("new"));
//   writer.remove(where);
//
// Layout choices, where Jet leaves room:
//   - rows are placed on the table's data pages, and deleted from them, as RowPages.h says: a new row
//     goes where the last one went or on a page of the table's free-space map with room, else on a
//     new page (one the file no longer uses first); a page whose last row is deleted is freed;
//   - a changed value of a fixed column that the row already holds is written in place; anything
//     else rewrites the whole row in the table's current layout (so a row stored before a column was
//     added gains it). The row stays in its slot when its page has room, the page's other rows moving
//     up or down within the page; otherwise it moves to another data page (flagged as an overflow
//     target) and its slot keeps a 4-byte row pointer, flagged as an overflow row, so that its row
//     number stays valid. A row that was already moved is rewritten where it lies or moved again, and
//     its old copy deleted; the slot then points at the new copy. The page is packed either way: a
//     shorter row leaves its room to later rows (RowPages.h);
//   - memo and OLE values are stored by LongValueRows (LongValueRows.h); replaced and deleted long
//     values lose their rows;
//   - a deleted row keeps its directory entry with both flags and loses its bytes (the page is
//     compacted), as Jet does;
//   - the definition's row count goes up and down by one; an auto-number takes the definition's last
//     number plus one, which is stored back.
//   - every index of the table follows the row (IndexWriter.h): an insert adds its entries, a delete
//     removes them, an update moves the entries of the indexes that hold the changed column. A key a
//     unique index already holds is refused before anything is staged.
//
// Every write checks its preconditions before it stages anything, except where only a later step can
// find a problem (a malformed page, a full usage map); then it throws and Change drops everything.
#pragma once

#include "FieldEncoder.h"
#include "LongValueRows.h"
#include "Pager.h"
#include "RowPages.h"

#include <optional>
#include <span>
#include <vector>

namespace varzelun::jet {

class IndexWriter;

class RowWriter {
public:
    RowWriter(Database::Impl& db, Pager& pager, const Table& table);

    RowLocation insert(const std::vector<Value>& values);
    void update(RowLocation where, std::size_t column, const Value& value);
    void remove(RowLocation where);
    // Where the row whose column `keyColumn` holds `key` is: `where` while the row there holds it,
    // else, when a unique index is on just that column, the row it names for the key, if that one
    // holds it (another program may have moved the row). Throws as Database::Change::expect otherwise.
    RowLocation expect(RowLocation where, std::size_t keyColumn, const Value& key);
    // Whether the live row at `where` holds `key` in column `keyColumn`; never looks elsewhere.
    bool holdsAt(RowLocation where, std::size_t keyColumn, const Value& key) const;
    // As expect(), but nullopt where expect() throws because no row holds the key.
    std::optional<RowLocation> find(RowLocation where, std::size_t keyColumn, const Value& key);
    // The value of `column` in the live row at `where`; throws as update() does when the row is gone.
    Value value(RowLocation where, std::size_t column) const;
    // Throws unless the row at `where` is there and its column `column` holds `value`; never looks
    // elsewhere.
    void expectAt(RowLocation where, std::size_t column, const Value& value);

private:
    // Where a row's slot and its bytes lie.
    struct Place {
        RowLocation home;   // the slot that names the row
        RowLocation data;   // where its bytes are (the home, or an overflow target)
        bool moved = false; // data is an overflow target
    };
    // The row's stored fields, one per column of the table; nullopt for null (and a Boolean No).
    using Fields = std::vector<std::optional<std::vector<std::uint8_t>>>;

    [[noreturn]] void gone(RowLocation where) const;
    Place locate(RowLocation where) const;
    std::optional<Place> findLive(RowLocation where) const; // nullopt where locate() calls gone()
    bool holds(const Place& place, std::size_t column, const Value& value) const;
    [[noreturn]] void holdsOther(RowLocation where, std::size_t column, const Value& value) const;
    std::vector<std::uint8_t> rowBytes(RowLocation data) const;
    Fields decode(const std::vector<std::uint8_t>& row, RowLocation where) const;
    // Of Fields, or of the fields' bytes where they lie (std::optional<std::span<...>>).
    template <typename FieldList> std::vector<std::uint8_t> encode(const FieldList& fields) const;
    template <typename FieldList> void encode(const FieldList& fields, std::vector<std::uint8_t>& row) const;
    template <typename FieldList> std::size_t encodedLength(const FieldList& fields) const;
    std::vector<Value> indexedValues(const std::vector<std::uint8_t>& row, const Place& place,
                                     const IndexWriter& indexes) const;
    void updateIndexes(const std::vector<std::uint8_t>& row, const Place& place, std::size_t column,
                       const Value& value);
    void adjustRowCount(int delta);

    // What every row of the table shares (frameOf()).
    struct Frame {
        std::uint16_t count = 0;
        std::size_t fixedSize = 0;
        std::size_t nullRowLength = 0;
    };
    static Frame frameOf(const Table& table);

    Database::Impl& m_db;
    Pager& m_pager;
    const Table& m_table;
    Frame m_frame;
    LongValueRows m_longValues;
    RowPages m_rows; // the table's data pages
    // The buffers of insert() and encode(), kept for their room from one row to the next.
    std::vector<EncodedField> m_encoded;
    std::vector<Value> m_keyed;
    std::vector<std::optional<std::vector<std::uint8_t>>> m_keys;
    std::vector<std::optional<std::span<const std::uint8_t>>> m_fields;
    std::vector<std::vector<std::uint8_t>> m_headers;
    std::vector<std::uint8_t> m_row;
    mutable std::vector<std::span<const std::uint8_t>> m_slotData;
};

} // namespace varzelun::jet
