// The in-place integer batch: Database::setInteger and setIntegers write Byte, Integer and Long
// values into the rows' bytes through the pager, one write per page and one commit for the batch, and
// hand what they cannot do in place (indexed columns, rows stored before the column) to a whole change.
#include "DatabaseImpl.h"
#include "IndexLookup.h"
#include "Locks.h"
#include "Pager.h"
#include "RowDecoder.h"
#include "jet/LargeAllocator.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>

namespace varzelun::jet {

namespace {

// Thrown by the in-place update when a row was stored before the column existed: it has no room
// for the value, and the update takes a whole change instead.
struct RowPredatesColumn {};

using format::u16;
using format::u32;

// How many changes ahead of the one being made the batch asks for the next ones.
constexpr std::size_t PrefetchAhead = 32;

} // namespace

// The changes of a batch, with their keys as values, as whole numbers or in the compact form.
class Database::IntegerBatch {
public:
    explicit IntegerBatch(std::span<const IntegerChange> changes) : m_changes(changes), m_size(changes.size()) {}
    explicit IntegerBatch(std::span<const IntegerKeyChange> changes)
        : m_keyed(changes), m_size(changes.size()), m_numbers(true) {}
    explicit IntegerBatch(std::span<const CompactIntegerChange> changes)
        : m_compact(changes), m_size(changes.size()), m_isCompact(true) {}
    std::size_t size() const { return m_size; }
    // The first `count` changes.
    IntegerBatch first(std::size_t count) const {
        IntegerBatch part = *this;
        part.m_size = std::min(count, m_size);
        return part;
    }
    RowLocation where(std::size_t i) const {
        if (m_isCompact) {
            return {m_compact[i].page, m_compact[i].slot};
        }
        return m_numbers ? m_keyed[i].where : m_changes[i].where;
    }
    Value key(std::size_t i) const {
        if (m_isCompact) {
            return Value::ofInteger(m_compact[i].key);
        }
        return m_numbers ? Value::ofInteger(m_keyed[i].key) : m_changes[i].key;
    }
    // Whether `held`, the key column's value in the row, is change i's key.
    bool isKey(std::size_t i, const Value& held) const {
        if (m_isCompact) {
            return held == Value::ofInteger(m_compact[i].key);
        }
        return m_numbers ? held == Value::ofInteger(m_keyed[i].key) : held == m_changes[i].key;
    }
    std::optional<std::optional<std::int64_t>> expected(std::size_t i) const {
        if (m_isCompact) {
            const CompactIntegerChange& change = m_compact[i];
            if ((change.flags & CompactIntegerChange::CheckExpected) == 0) {
                return std::nullopt;
            }
            return (change.flags & CompactIntegerChange::ExpectNull) != 0
                       ? std::optional<std::int64_t>()
                       : std::optional<std::int64_t>(change.expected);
        }
        return m_numbers ? m_keyed[i].expected : m_changes[i].expected;
    }
    std::optional<std::int64_t> value(std::size_t i) const {
        if (m_isCompact) {
            return (m_compact[i].flags & CompactIntegerChange::SetNull) != 0
                       ? std::nullopt
                       : std::optional<std::int64_t>(m_compact[i].value);
        }
        return m_numbers ? m_keyed[i].value : m_changes[i].value;
    }
    // Asks the processor to fetch change i, which is read soon: its first and its last byte, which
    // may lie in the next cache line.
    void prefetch(std::size_t i) const {
        const auto both = [](const auto& change) {
            __builtin_prefetch(&change);
            __builtin_prefetch(reinterpret_cast<const char*>(&change + 1) - 1);
        };
        if (m_isCompact) {
            both(m_compact[i]);
        } else if (m_numbers) {
            both(m_keyed[i]);
        } else {
            both(m_changes[i]);
        }
    }

private:
    std::span<const IntegerChange> m_changes;
    std::span<const IntegerKeyChange> m_keyed;
    std::span<const CompactIntegerChange> m_compact;
    std::size_t m_size = 0;
    bool m_numbers = false;
    bool m_isCompact = false;
};

void Database::setInteger(const Table& table, RowLocation where, std::size_t keyColumn, const Value& key,
                          std::size_t column, std::optional<std::int64_t> value) {
    const IntegerChange change{where, key, std::nullopt, value};
    setIntegers(table, keyColumn, column, std::span(&change, 1));
}

// The in-place update. Steps, in this order so that nothing is written unless its checks passed:
//  1. the file may be written; the column is a fixed Byte/Integer/Long, no auto-number, in no index;
//     every value fits the type;
//  2. page by page (the changes of one page in their order), read the page, follow an overflow
//     pointer as a scan would, check that the row is a live row of this table, that the key column
//     still holds the key and, when asked, that the column still holds the expected value (another
//     program may have changed the file since the scan), and make the change in the page's copy;
//     nothing is written, and the first change (in the callers' order) that fails is noted. A row
//     that is gone or holds another key may have been moved: it is looked up by its key through a
//     unique index on the key column, and when found, all the changes are checked again with it in
//     its new place (a failure there is the first failure);
//  3. the same for the changes before that one, staging each page in the pager once after its last
//     change (only the changed values' bytes differ from the page as read), then one commit: all
//     of them reach the file, journaled, or none;
//  4. throw the failure, if any.
// The writer's lock is held throughout, so no other program writes between the checks and the commit.
void Database::setIntegers(const Table& table, std::size_t keyColumn, std::size_t column,
                           std::span<const IntegerChange> changes) {
    setIntegerBatch(table, keyColumn, column, IntegerBatch(changes));
}

void Database::setIntegers(const Table& table, std::size_t keyColumn, std::size_t column,
                           std::span<const IntegerKeyChange> changes) {
    setIntegerBatch(table, keyColumn, column, IntegerBatch(changes));
}

void Database::setIntegers(const Table& table, std::size_t keyColumn, std::size_t column,
                           std::span<const CompactIntegerChange> changes) {
    setIntegerBatch(table, keyColumn, column, IntegerBatch(changes));
}

void Database::setIntegerBatch(const Table& table, std::size_t keyColumn, std::size_t column,
                               const IntegerBatch& changes) {
    const std::string& name = m_impl->name;
    if (column >= table.columns.size() || keyColumn >= table.columns.size()) {
        throw Error(name + ": table '" + table.name + "' has no such column");
    }
    const Column& target = table.columns[column];
    // Messages are built only when they are thrown: this runs once per card answered or renumbered.
    const auto columnText = [&] { return "column '" + target.name + "' of table '" + table.name + "'"; };
    if (m_impl->mode == OpenMode::ReadOnly) {
        throw Error(name + ": the database is open read-only; " + columnText() + " cannot be changed");
    }
    if (!m_impl->file->writable()) {
        throw Error(name + ": the file is read-only; " + columnText() + " cannot be changed");
    }
    if (m_impl->pager && m_impl->pager->active()) {
        throw Error(name + ": a change is under way; " + columnText() + " cannot be changed by itself");
    }
    const auto range = integerRange(target.type);
    if (!range) {
        throw Error(name + ": " + columnText() + " is " + std::string(typeName(target.type)) +
                    "; only Byte, Integer and Long columns can be changed in place");
    }
    // Plain variables: the lambdas below use them, and clang 14 cannot capture structured bindings.
    const std::int64_t low = range->low;
    const std::int64_t high = range->high;
    const std::size_t size = range->size;
    if (!target.fixedLength || target.calculated) {
        throw Error(name + ": " + columnText() +
                    " is not stored at a fixed place in its rows; it cannot be changed in place");
    }
    if (target.autoNumber) {
        throw Error(name + ": " + columnText() + " is an auto-number; it cannot be changed");
    }
    // A value out of the column's range stops the changes there, as a change that fails its checks
    // does: the changes before it are made.
    std::size_t inRange = changes.size();
    std::exception_ptr rangeFailure;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::optional<std::int64_t>& value = changes.value(i);
        if (value && (*value < low || *value > high)) {
            inRange = i;
            rangeFailure = std::make_exception_ptr(Error(
                name + ": " + std::to_string(*value) + " is out of range for " + columnText() + " (" +
                std::string(typeName(target.type)) + ": " + std::to_string(low) + " to " + std::to_string(high) + ")"));
            break;
        }
    }

    // The writer's lock from the first check to the last write, also when the changes take a whole
    // change below: what was checked is what is written.
    const WriteHold writer(*m_impl->locks);
    m_impl->beginChange();
    // A column that an index holds, or a row stored before the column existed, takes a whole change:
    // the index entries move, the row is rewritten in the table's current layout. The indexes are
    // those of the definition as the change began.
    const bool indexed = std::any_of(table.indexes.begin(), table.indexes.end(), [&](const Index& index) {
        return std::find(index.columnNumbers.begin(), index.columnNumbers.end(), target.number) !=
               index.columnNumbers.end();
    });
    Pager& pager = *m_impl->pager;
    struct EndChange {
        Pager& pager;
        ~EndChange() {
            if (pager.active()) {
                pager.discard();
            }
        }
    } endChange{pager};

    // Where each change's row is: where its caller saw it, unless it was found elsewhere by its key.
    LargeVector<RowLocation> rows(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        rows[i] = changes.where(i);
    }
    // The changes by their row's page, in order within a page: counted by page, then placed in their
    // order, so a batch of every row costs two passes over the changes and one over the pages,
    // whatever order they come in. Pages outside the file share the last place; the checks refuse
    // them one by one.
    LargeVector<std::size_t> byPage(changes.size());
    LargeVector<std::size_t> pageStarts;
    const auto sortByPage = [&] {
        const std::uint32_t pages = pager.pageCount();
        const auto bucket = [&](std::size_t index) { return std::min(rows[index].page, pages); };
        pageStarts.assign(std::size_t{pages} + 2, 0);
        for (std::size_t i = 0; i < changes.size(); ++i) {
            ++pageStarts[bucket(i) + 1];
        }
        std::partial_sum(pageStarts.begin(), pageStarts.end(), pageStarts.begin());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            byPage[pageStarts[bucket(i)]++] = i;
        }
    };
    sortByPage();

    // A copy of one page as read and as changed, with the range of bytes changed in it.
    struct ChangedPage {
        std::uint32_t number = 0;
        Page original{};
        Page bytes{};
        std::size_t first = format::PageSize;
        std::size_t end = 0;
    };
    // The pager keeps no copy of a page read here: a batch of every row of a large table stages
    // only the bytes it changes.
    const auto readInto = [&](ChangedPage& page, std::uint32_t number) {
        page.number = number;
        page.first = format::PageSize;
        page.end = 0;
        pager.copy(number, page.original);
        page.bytes = page.original;
    };
    // Into the pager: the bytes that differ from the page as read under the lock, which are the
    // changed values alone, so nothing else is written over.
    const auto writeOut = [&](const ChangedPage& page) {
        if (page.first < page.end) {
            pager.writeChanges(page.number, page.original, page.bytes, page.first, page.end);
        }
    };

    RowDecoder row(*m_impl, table);
    ChangedPage home;
    ChangedPage overflow;
    // Set when a change fails because its row is not there or holds another key.
    bool notThere = false;
    // The failure of a change whose row at `where` is not there.
    const auto gone = [&](RowLocation where) {
        notThere = true;
        return Error(name + ": the row at page " + std::to_string(where.page) + " row " + std::to_string(where.slot) +
                     " of table '" + table.name +
                     "' is no longer there (the file was changed by another program); nothing was written");
    };
    // Checks change `index` and makes it in the copy of its page (`home`, already read) or, for a row
    // moved to another page, in `overflow`, which it reads and, when `write`, writes at once.
    const auto apply = [&](std::size_t index, bool write) {
        const RowLocation where = rows[index];
        const auto rowText = [&] {
            return "page " + std::to_string(where.page) + " row " + std::to_string(where.slot);
        };
        const Page& homeBytes = home.bytes;
        if (homeBytes[format::page::Type] != format::page::TypeData ||
            u32(homeBytes.data() + format::page::Owner) != table.tdefPage ||
            where.slot >= u16(homeBytes.data() + format::page::RowCount)) {
            throw gone(where);
        }
        RowSpan span = m_impl->rowSpan(homeBytes.data(), where.page, where.slot);
        if (span.flags & format::page::SkipFlag) {
            throw gone(where);
        }
        ChangedPage* page = &home;
        if (span.flags & format::page::OverflowFlag) {
            const std::uint32_t pointer = u32(homeBytes.data() + span.start);
            Page moved;
            span = m_impl->pointedRow(pointer, table.tdefPage, moved, "an overflow row");
            if (span.flags != format::page::SkipFlag) {
                throw gone(where);
            }
            overflow.number = format::pointerPage(pointer);
            overflow.original = moved;
            overflow.bytes = moved;
            overflow.first = format::PageSize;
            overflow.end = 0;
            page = &overflow;
        }
        Page& bytes = page->bytes;
        row.reset(bytes.data() + span.start, span.end - span.start, where);
        if (!changes.isKey(index, row.value(keyColumn))) {
            notThere = true;
            throw Error(name + ": the row at " + rowText() + " of table '" + table.name + "' no longer holds " +
                        table.columns[keyColumn].name + " " + changes.key(index).displayText() +
                        " (the file was changed by another program); nothing was written");
        }
        const std::optional<std::optional<std::int64_t>>& expected = changes.expected(index);
        if (expected) {
            const Value now = row.value(column);
            const std::optional<std::int64_t> current =
                now.isNull() ? std::nullopt : std::optional<std::int64_t>(now.integer);
            if (current != *expected) {
                throw Error(name + ": the row at " + rowText() + " of table '" + table.name + "' no longer holds " +
                            target.name + " " + (*expected ? std::to_string(**expected) : "null") +
                            " (the file was changed by another program); nothing was written");
            }
        }
        if (u16(bytes.data() + span.start) <= target.number) {
            throw RowPredatesColumn{};
        }
        const RowDecoder::FixedField place = row.fixedField(column);
        const std::size_t maskAt = span.start + place.maskOffset;
        std::uint8_t& maskByte = bytes.at(maskAt);
        if (const std::optional<std::int64_t>& value = changes.value(index)) {
            const std::size_t valueAt = span.start + place.valueOffset;
            const auto bits = static_cast<std::uint64_t>(*value);
            for (std::size_t i = 0; i < size; ++i) {
                bytes.at(valueAt + i) = static_cast<std::uint8_t>(bits >> (8 * i));
            }
            page->first = std::min(page->first, valueAt);
            page->end = std::max(page->end, valueAt + size);
            maskByte = static_cast<std::uint8_t>(maskByte | place.maskBit);
        } else {
            maskByte = static_cast<std::uint8_t>(maskByte & ~place.maskBit);
        }
        page->first = std::min(page->first, maskAt);
        page->end = std::max(page->end, maskAt + 1);
        if (page == &overflow && write) {
            writeOut(overflow);
        }
    };

    // The error each change whose row was found elsewhere failed with where its caller saw the row:
    // the one to report if the row found fails too.
    // Made on the first such change: usually there is none.
    LargeVector<std::exception_ptr> missed;
    const auto missedAt = [&](std::size_t index) { return missed.empty() ? nullptr : missed[index]; };
    bool found = false;
    // Check: checks the changes, writing nothing. Stage: checks them and stages every page after its
    // last change, as if none failed, for the usual batch in which none does. Write: makes them,
    // stopping at a failure.
    enum class Pass { Check, Stage, Write };
    // Runs the changes numbered below `limit` page by page; returns the number of the first change
    // that fails its checks (its error in `failure`), or `limit`. Only Stage and Write write, each
    // page once after its last change; Write stops at a failure: the changes of that page before it
    // are written. Otherwise a row that is not there or holds another key is looked up by its key;
    // when found, its place is kept in `rows` and `found` set, and the change does not count as
    // failing.
    const auto run = [&](std::size_t limit, Pass pass, std::exception_ptr& failure) {
        const bool write = pass == Pass::Write;
        std::size_t failing = limit;
        for (std::size_t at = 0; at < byPage.size();) {
            const std::uint32_t number = rows[byPage[at]].page;
            std::size_t end = at;
            while (end < byPage.size() && rows[byPage[end]].page == number) {
                // The changes come in their callers' order, not the pages': ask for those of the
                // next pages ahead, while this one is worked on.
                if (end + PrefetchAhead < byPage.size()) {
                    const std::size_t soon = byPage[end + PrefetchAhead];
                    __builtin_prefetch(&rows[soon]);
                    changes.prefetch(soon);
                }
                ++end;
            }
            bool read = false;
            for (; at < end; ++at) {
                const std::size_t index = byPage[at];
                if (index >= std::min(limit, failing)) {
                    continue;
                }
                notThere = false;
                try {
                    if (number == 0 || number >= pager.pageCount()) {
                        throw gone(rows[index]);
                    }
                    if (!read) {
                        readInto(home, number);
                        read = true;
                    }
                    apply(index, pass != Pass::Check);
                } catch (const Error&) {
                    if (!write && notThere && !missedAt(index)) {
                        const auto moved = findByUniqueKey(*m_impl, table, keyColumn, changes.key(index));
                        if (moved && !(*moved == rows[index])) {
                            missed.resize(changes.size());
                            missed[index] = std::current_exception();
                            rows[index] = *moved;
                            found = true;
                            continue;
                        }
                    }
                    failing = index;
                    failure = missedAt(index) ? missedAt(index) : std::current_exception();
                    if (write) {
                        writeOut(home);
                        return failing;
                    }
                }
            }
            at = end;
            if (pass != Pass::Check && read) {
                writeOut(home);
            }
        }
        return failing;
    };

    // 1. Check every change to find the first one that fails, staging them all as if none did
    //    (unless an index holds the column). A row stored before the column existed has no room for
    //    the value: then all the changes take a whole change, as do those of an indexed column
    //    (which need not check them again first).
    std::exception_ptr failure;
    std::size_t failing = 0;
    bool staged = !indexed;
    if (staged) {
        // A change of a value keeps its bytes and its mask byte, each after an offset and a size.
        pager.reserveChanges(inRange * (2 * 4 + size + 1));
    }
    try {
        failing = run(inRange, indexed ? Pass::Check : Pass::Stage, failure);
        if (found) {
            // Rows found elsewhere by their key: check everything again with them in their places.
            pager.dropChanges();
            staged = false;
            sortByPage();
            failure = nullptr;
            failing = run(inRange, Pass::Check, failure);
        }
    } catch (const RowPredatesColumn&) {
        pager.discard();
        setIntegersThroughChange(table, keyColumn, column, changes.first(inRange), std::nullopt, nullptr);
        if (rangeFailure) {
            std::rethrow_exception(rangeFailure);
        }
        return;
    }
    if (!failure && rangeFailure) {
        failure = rangeFailure;
    }
    if (indexed) {
        pager.discard();
        // Checked above under the writer's lock, which is still held.
        setIntegersThroughChange(table, keyColumn, column, changes, failing, failure, rows);
        return;
    }
    // 2. Make the changes before it in the pager's copies of their pages, and commit them together.
    //    Nothing can have changed since the checks (the lock was held), but they are made again as
    //    the changes are made. When every change passed (or only a value out of range stopped them,
    //    where the staging stopped too), the staged pages are those already.
    std::exception_ptr late;
    if (!staged || failing < inRange) {
        pager.dropChanges();
        run(failing, Pass::Write, late);
    }
    pager.commit();
    if (late) {
        std::rethrow_exception(late);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The same changes as one all-or-nothing change, for what an in-place write cannot do (index entries,
// rows stored before the column). The first change whose checks fail is found first, writing
// nothing (unless the caller found it already: `checkedFailing`, with its failure or none); then the
// changes before it are made and committed together, and its failure thrown, so that, as in place,
// the changes before a failure stay done. A caller that checked the changes under the writer's lock
// it still holds gives the rows where it found them (`checkedRows`): nothing can have moved them
// since, and they are not checked again.
void Database::setIntegersThroughChange(const Table& table, std::size_t keyColumn, std::size_t column,
                                        const IntegerBatch& changes, std::optional<std::size_t> checkedFailing,
                                        std::exception_ptr checkedFailure, std::span<const RowLocation> checkedRows) {
    // Returns where the row is now.
    const auto check = [&](Change& change, std::size_t i) {
        const RowLocation where = change.expect(table, changes.where(i), keyColumn, changes.key(i));
        if (const auto& expected = changes.expected(i)) {
            change.expectAt(table, where, column, *expected ? Value::ofInteger(**expected) : Value::null());
        }
        return where;
    };
    std::size_t failing = checkedFailing.value_or(changes.size());
    std::exception_ptr failure = checkedFailure;
    if (!checkedFailing) {
        Change probe = begin();
        for (std::size_t i = 0; i < changes.size(); ++i) {
            try {
                check(probe, i);
            } catch (const Error&) {
                failing = i;
                failure = std::current_exception();
                break;
            }
        }
    } // the probe wrote nothing; dropping it ends it
    if (failing > 0) {
        Change change = begin();
        for (std::size_t i = 0; i < failing; ++i) {
            const RowLocation where = checkedRows.empty() ? check(change, i) : checkedRows[i];
            const std::optional<std::int64_t>& value = changes.value(i);
            change.update(table, where, column, value ? Value::ofInteger(*value) : Value::null());
        }
        change.commit();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace varzelun::jet
