// Database::Change: row writes grouped into one all-or-nothing change of the file.
#include "DatabaseImpl.h"
#include "IndexPageCache.h"
#include "Pager.h"
#include "RowWriter.h"

#include <utility>

namespace varzelun::jet {

Database::Change Database::begin() {
    Impl& db = *m_impl;
    if (db.mode == OpenMode::ReadOnly) {
        throw Error(db.name + ": the database is open read-only; it cannot be changed");
    }
    if (!db.file->writable()) {
        throw Error(db.name + ": the file is read-only; it cannot be changed");
    }
    db.beginChange();
    return Change(*this);
}

Database::Change::Change(Database& database) : m_database(&database) {}

Database::Change::Change(Change&& other) noexcept
    : m_database(other.m_database), m_open(std::exchange(other.m_open, false)) {}

Database::Change::~Change() {
    if (m_open) {
        m_database->m_impl->pager->discard();
    }
}

// Runs one write; any failure abandons the whole change, since the write may have staged part of its
// pages.
template <typename Write> auto Database::Change::run(Write write) {
    Impl& db = *m_database->m_impl;
    if (!m_open) {
        throw Error(db.name + ": the change was already committed or abandoned");
    }
    try {
        // Between writes no page is held: kept index entries over their budget go into the trees,
        // and a new file's pages to disk.
        db.indexPages->flushWriters(true);
        db.pager->spill();
        return write(db, *db.pager);
    } catch (...) {
        m_open = false;
        db.pager->discard();
        throw;
    }
}

RowLocation Database::Change::insert(const Table& table, const std::vector<Value>& values) {
    return run([&](Impl& db, Pager&) { return db.indexPages->rowWriter(db, table).insert(values); });
}

void Database::Change::update(const Table& table, RowLocation where, std::size_t column, const Value& value) {
    run([&](Impl& db, Pager&) { db.indexPages->rowWriter(db, table).update(where, column, value); });
}

void Database::Change::remove(const Table& table, RowLocation where) {
    run([&](Impl& db, Pager&) { db.indexPages->rowWriter(db, table).remove(where); });
}

// A row still at its place needs no lookup; one that moved is looked up through an index, which must
// first hold every entry kept so far.
RowLocation Database::Change::expect(const Table& table, RowLocation where, std::size_t keyColumn, const Value& key) {
    return run([&](Impl& db, Pager&) {
        RowWriter& rows = db.indexPages->rowWriter(db, table);
        if (rows.holdsAt(where, keyColumn, key)) {
            return where;
        }
        db.indexPages->flushWriters();
        return rows.expect(where, keyColumn, key);
    });
}

std::optional<RowLocation> Database::Change::find(const Table& table, RowLocation where, std::size_t keyColumn,
                                                  const Value& key) {
    return run([&](Impl& db, Pager&) -> std::optional<RowLocation> {
        RowWriter& rows = db.indexPages->rowWriter(db, table);
        if (rows.holdsAt(where, keyColumn, key)) {
            return where;
        }
        db.indexPages->flushWriters();
        return rows.find(where, keyColumn, key);
    });
}

Value Database::Change::read(const Table& table, RowLocation where, std::size_t column) {
    return run([&](Impl& db, Pager&) { return db.indexPages->rowWriter(db, table).value(where, column); });
}

void Database::Change::expectAt(const Table& table, RowLocation where, std::size_t column, const Value& value) {
    run([&](Impl& db, Pager&) { db.indexPages->rowWriter(db, table).expectAt(where, column, value); });
}

void Database::Change::commit() {
    run([&](Impl& db, Pager& pager) {
        db.indexPages->flushWriters();
        pager.commit();
    });
    m_open = false;
}

} // namespace varzelun::jet
