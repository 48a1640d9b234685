// Opening a database (header checks, catalog), table lookup, and the in-place integer update.
#include "DatabaseImpl.h"
#include "IndexLookup.h"
#include "IndexPageCache.h"
#include "Journal.h"
#include "Locks.h"
#include "Pager.h"
#include "RowDecoder.h"
#include "ValueFormat.h"
#include "jet/Ascii.h"
#include "jet/LargeAllocator.h"

#include <algorithm>
#include <cmath>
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

std::string aceRelease(std::uint8_t version) {
    switch (version) {
    case 2:
        return "Access 2007";
    case 3:
        return "Access 2010";
    case 4:
        return "Access 2013";
    case 5:
        return "Access 2016";
    case 6:
        return "Access 2019";
    default:
        return "Access 2007 or later";
    }
}

constexpr const char* OnlyJet4 = "only Jet 4 (Access 2000-2003) .mdb files are supported";

// Page 0 checks, in order: size, page type and engine name, version, encryption, password.
void checkHeader(const Database::Impl& db) {
    namespace h = format::header;
    const std::uint64_t size = db.file->size();
    Page page{};
    if (size < format::PageSize) {
        throw BadFileError(db.name + ": not a Jet database (the file is too small)");
    }
    db.file->read(0, page);
    const std::string engine(reinterpret_cast<const char*>(page.data() + h::EngineName),
                             strnlen(reinterpret_cast<const char*>(page.data() + h::EngineName), h::EngineNameSize));
    const std::uint8_t version = page[h::Version];
    if (page[0] != 0 || (engine != "Standard Jet DB" && engine != "Standard ACE DB" && engine != "MSISAM Database")) {
        throw BadFileError(db.name + ": not a Jet database");
    }
    if (engine == "MSISAM Database") {
        throw BadFileError(db.name + ": this is a Microsoft Works (MSISAM) database; " + OnlyJet4);
    }
    if (engine == "Standard ACE DB" || (version >= 2 && version <= 6)) {
        throw BadFileError(db.name + ": this is an " + aceRelease(version) + " (ACE) file; " + OnlyJet4);
    }
    if (version == h::VersionJet3) {
        throw BadFileError(db.name + ": this is an Access 97 (Jet 3) file; " + OnlyJet4);
    }
    if (version != h::VersionJet4) {
        throw BadFileError(db.name + ": unknown Jet format version " + std::to_string(version) + "; " + OnlyJet4);
    }
    constexpr auto mask = h::maskKeyStream();
    for (std::size_t i = 0; i < h::MaskSize; ++i) {
        page[h::MaskStart + i] ^= mask[i];
    }
    if (u32(page.data() + h::EncodingKey) != 0) {
        throw BadFileError(db.name + ": the database is encrypted; encrypted databases are not supported");
    }
    // The password bytes are masked once more with the integer part of the creation date; in a file
    // without a password they are exactly that mask.
    const double created = format::f64(page.data() + h::CreationDate);
    std::uint32_t dateMask = 0;
    if (std::isfinite(created) && std::fabs(created) < 2147483647.0) {
        dateMask = static_cast<std::uint32_t>(static_cast<std::int32_t>(created));
    }
    for (std::size_t i = 0; i < h::PasswordSize; ++i) {
        const auto maskByte = static_cast<std::uint8_t>(dateMask >> (8 * (i % 4)));
        if ((page[h::Password + i] ^ maskByte) != 0) {
            throw BadFileError(db.name + ": the database is protected by a password; such databases are not supported");
        }
    }
}

void readCatalog(Database::Impl& db, const Database& database) {
    const Table objects = readTableDefinition(db, format::catalog::TdefPage, "MSysObjects");
    const auto id = objects.findColumn("Id");
    const auto name = objects.findColumn("Name");
    const auto type = objects.findColumn("Type");
    const auto flags = objects.findColumn("Flags");
    if (!id || !name || !type || !flags) {
        db.bad("the catalog lacks one of its columns Id, Name, Type and Flags");
    }
    for (auto cursor = database.scan(objects); cursor.next();) {
        const Value typeValue = cursor.value(*type);
        const Value idValue = cursor.value(*id);
        if (typeValue.kind != Value::Kind::Integer || typeValue.integer != format::catalog::TypeTable ||
            idValue.kind != Value::Kind::Integer) {
            continue;
        }
        const Value flagsValue = cursor.value(*flags);
        const auto flagBits =
            static_cast<std::uint32_t>(flagsValue.kind == Value::Kind::Integer ? flagsValue.integer : 0);
        if ((flagBits & format::catalog::SystemFlags) != 0) {
            continue;
        }
        const auto page = static_cast<std::uint32_t>(idValue.integer) & format::catalog::IdMask;
        db.catalog.push_back({cursor.value(*name).text, page});
    }
    db.tables.resize(db.catalog.size());
}

} // namespace

Database::Impl::Impl() = default;
Database::Impl::~Impl() = default;

void Database::Impl::bad(const std::string& what) const {
    throw BadFileError(name + ": " + what);
}

std::uint32_t Database::Impl::pageCount() const {
    if (pager && pager->active()) {
        return pager->pageCount();
    }
    std::uint64_t size = file->size();
    if (overlay) {
        size = std::min(size, overlay->fileSize);
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size / format::PageSize, 0xFFFFFF));
}

void Database::Impl::newView() {
    overlay.reset();
    FoundJournal found = findJournal(*file);
    if (found.state == FoundJournal::State::Complete && found.belongs) {
        // Either a writer stopped before its change was done, or one is about to write its pages and
        // waits for this hold to end: the journal's pages are the file as it was before, both times.
        overlay = std::make_unique<SavedPages>(std::move(found.saved));
    }
}

void Database::Impl::beginChange() {
    if (!pager) {
        pager = std::make_unique<Pager>(*file, *locks, name);
        indexPages = std::make_unique<IndexPageCache>(*pager, name);
        pager->setDecodedPages(indexPages.get());
    }
    pager->begin();
    // The writer has played back any journal: the file is what it reads from now on.
    overlay.reset();
}

void Database::Impl::readPage(std::uint32_t number, Page& page) const {
    readPages(number, 1, page.data());
}

void Database::Impl::readPages(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const {
    std::optional<ReadHold> hold;
    if (!locks->held()) {
        hold.emplace(*locks);
    }
    const std::uint32_t pages = pageCount();
    if (first == 0 || first >= pages || count > pages - first) {
        bad("a reference to page " + std::to_string(first) + " lies outside the file (" + std::to_string(pages) +
            " pages)");
    }
    if (pager && pager->active()) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* to = out + static_cast<std::size_t>(i) * format::PageSize;
            if (const Page* staged = pager->staged(first + i)) {
                std::memcpy(to, staged->data(), format::PageSize);
            } else {
                file->read(static_cast<std::uint64_t>(first + i) * format::PageSize,
                           std::span<std::uint8_t>(to, format::PageSize));
            }
        }
        return;
    }
    file->read(static_cast<std::uint64_t>(first) * format::PageSize,
               std::span<std::uint8_t>(out, static_cast<std::size_t>(count) * format::PageSize));
    if (overlay) {
        for (auto saved = overlay->pages.lower_bound(first);
             saved != overlay->pages.end() && saved->first < first + count; ++saved) {
            std::memcpy(out + static_cast<std::size_t>(saved->first - first) * format::PageSize, saved->second.data(),
                        format::PageSize);
        }
    }
}

std::uint16_t Database::Impl::rowCount(const std::uint8_t* page, std::uint32_t number) const {
    const std::uint16_t count = u16(page + format::page::RowCount);
    if (count > format::page::MaxRows) {
        bad("page " + std::to_string(number) + " claims " + std::to_string(count) + " rows");
    }
    return count;
}

RowSpan Database::Impl::rowSpan(const std::uint8_t* page, std::uint32_t number, std::uint16_t slot) const {
    namespace p = format::page;
    const std::size_t count = u16(page + p::RowCount);
    const std::uint16_t entry = u16(page + p::RowOffsets + 2 * static_cast<std::size_t>(slot));
    RowSpan span;
    span.flags = static_cast<std::uint16_t>(entry & (p::SkipFlag | p::OverflowFlag));
    span.start = static_cast<std::uint16_t>(entry & p::OffsetMask);
    span.end = slot == 0 ? static_cast<std::uint16_t>(format::PageSize)
                         : static_cast<std::uint16_t>(u16(page + p::RowOffsets + 2 * (slot - 1u)) & p::OffsetMask);
    if (span.flags & p::SkipFlag) {
        return span;
    }
    const std::size_t minimum = (span.flags & p::OverflowFlag) ? format::RowPointerSize : 1;
    if (span.start < p::RowOffsets + 2 * count || span.end > format::PageSize || span.start + minimum > span.end) {
        bad("page " + std::to_string(number) + " row " + std::to_string(slot) + ": the row's bounds are out of range");
    }
    return span;
}

RowSpan Database::Impl::pointedRow(std::uint32_t pointer, std::uint32_t owner, Page& page, const char* what) const {
    const std::uint32_t number = format::pointerPage(pointer);
    const std::uint16_t slot = format::pointerRow(pointer);
    if (number == 0 || number >= pageCount()) {
        bad(std::string(what) + " points at page " + std::to_string(number) + ", outside the file");
    }
    readPage(number, page);
    if (page[format::page::Type] != format::page::TypeData ||
        (owner != AnyOwner && u32(page.data() + format::page::Owner) != owner)) {
        bad(std::string(what) + " points at page " + std::to_string(number) + ", which does not hold it");
    }
    if (slot >= rowCount(page.data(), number)) {
        bad(std::string(what) + " points at row " + std::to_string(slot) + " of page " + std::to_string(number) +
            ", which does not exist");
    }
    const RowSpan span = rowSpan(page.data(), number, slot);
    if (span.start == span.end && (span.flags & format::page::SkipFlag)) {
        bad(std::string(what) + " points at a deleted row (page " + std::to_string(number) + " row " +
            std::to_string(slot) + ")");
    }
    if (span.flags & format::page::SkipFlag) {
        // Overflow targets carry the skip flag; their bounds were not checked yet.
        const std::size_t count = u16(page.data() + format::page::RowCount);
        if (span.start < format::page::RowOffsets + 2 * count || span.end > format::PageSize ||
            span.start >= span.end) {
            bad("page " + std::to_string(number) + " row " + std::to_string(slot) +
                ": the row's bounds are out of range");
        }
    }
    return span;
}

const Table& Database::Impl::tableAt(std::size_t index) const {
    if (!tables[index]) {
        const ReadHold hold(*locks);
        tables[index] =
            std::make_unique<Table>(readTableDefinition(*this, catalog[index].tdefPage, catalog[index].name));
    }
    return *tables[index];
}

Database::Database(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::open(const std::string& path, OpenMode mode) {
    return open(openFile(path, path, mode == OpenMode::ReadWrite ? FileAccess::ReadWrite : FileAccess::ReadOnly), path,
                mode);
}

std::unique_ptr<Database> Database::open(std::unique_ptr<File> file, const std::string& name, OpenMode mode) {
    auto impl = std::make_unique<Impl>();
    impl->file = std::move(file);
    impl->name = name;
    impl->mode = mode;
    impl->locks = std::make_unique<FileLocks>(*impl->file, name);
    Impl* opened = impl.get();
    impl->locks->setOnNewView([opened] { opened->newView(); });
    std::unique_ptr<Database> database(new Database(std::move(impl)));
    // Opening only reads: a journal left by a change that did not finish is read through, and played
    // back by the next change.
    const ReadHold hold(*opened->locks);
    checkHeader(*opened);
    readCatalog(*opened, *database);
    return database;
}

void Database::setLockTimeout(std::chrono::milliseconds timeout) {
    m_impl->locks->setTimeout(timeout);
}

std::optional<std::string> Database::interruptedChange() {
    Impl& db = *m_impl;
    // The hold looks at the journal when it takes the shared lock; while the lock was held already,
    // what it found then still stands (no writer can play a journal back meanwhile).
    const ReadHold hold(*db.locks);
    if (!db.overlay || db.locks->otherWriter()) {
        return std::nullopt;
    }
    return db.name + "-journal";
}

bool Database::recover() {
    Change change = begin();
    return m_impl->pager->recovered();
}

const std::string& Database::name() const {
    return m_impl->name;
}
OpenMode Database::mode() const {
    return m_impl->mode;
}
bool Database::writable() const {
    return m_impl->mode == OpenMode::ReadWrite && m_impl->file->writable();
}

std::vector<std::string> Database::tableNames() const {
    std::vector<std::string> names;
    for (const auto& entry : m_impl->catalog) {
        names.push_back(entry.name);
    }
    return names;
}

const Table* Database::findTable(std::string_view tableName) const {
    for (std::size_t i = 0; i < m_impl->catalog.size(); ++i) {
        if (equalsIgnoringCase(m_impl->catalog[i].name, tableName)) {
            return &m_impl->tableAt(i);
        }
    }
    return nullptr;
}

const Table& Database::table(std::string_view tableName) const {
    if (const Table* found = findTable(tableName)) {
        return *found;
    }
    throw Error(m_impl->name + ": no table '" + std::string(tableName) + "'");
}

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
    // A column that an index holds, or a row stored before the column existed, takes a whole change:
    // the index entries move, the row is rewritten in the table's current layout.
    const bool indexed = std::any_of(table.indexes.begin(), table.indexes.end(), [&](const Index& index) {
        return std::find(index.columnNumbers.begin(), index.columnNumbers.end(), target.number) !=
               index.columnNumbers.end();
    });
    // A value out of the column's range stops the changes there, as a change that fails its checks
    // does: the changes before it are made.
    std::size_t inRange = changes.size();
    std::exception_ptr rangeFailure;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const IntegerChange& change = changes[i];
        if (change.value && (*change.value < low || *change.value > high)) {
            inRange = i;
            rangeFailure = std::make_exception_ptr(Error(
                name + ": " + std::to_string(*change.value) + " is out of range for " + columnText() + " (" +
                std::string(typeName(target.type)) + ": " + std::to_string(low) + " to " + std::to_string(high) + ")"));
            break;
        }
    }

    // The writer's lock from the first check to the last write, also when the changes take a whole
    // change below: what was checked is what is written.
    const WriteHold writer(*m_impl->locks);
    m_impl->beginChange();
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
    std::transform(changes.begin(), changes.end(), rows.begin(), [](const IntegerChange& c) { return c.where; });
    // The changes by their row's page, in order within a page.
    LargeVector<std::size_t> byPage(changes.size());
    const auto sortByPage = [&] {
        std::iota(byPage.begin(), byPage.end(), std::size_t{0});
        // In order within a page by their numbers, without the buffer of a stable sort.
        std::sort(byPage.begin(), byPage.end(), [&](std::size_t a, std::size_t b) {
            return rows[a].page != rows[b].page ? rows[a].page < rows[b].page : a < b;
        });
    };
    sortByPage();

    // A copy of one page, with the range of bytes changed in it.
    struct ChangedPage {
        std::uint32_t number = 0;
        Page bytes{};
        std::size_t first = format::PageSize;
        std::size_t end = 0;
    };
    const auto readInto = [&](ChangedPage& page, std::uint32_t number) {
        page.number = number;
        page.first = format::PageSize;
        page.end = 0;
        page.bytes = pager.read(number);
    };
    // Into the pager's copy of the page: the bytes between the first and the last change are the
    // file's as read under the lock but for the changed values, so nothing else is written over.
    const auto writeOut = [&](const ChangedPage& page) {
        if (page.first < page.end) {
            Page& staged = pager.write(page.number);
            std::memcpy(staged.data() + page.first, page.bytes.data() + page.first, page.end - page.first);
        }
    };

    RowDecoder row(*m_impl, table);
    ChangedPage home;
    ChangedPage overflow;
    // Set when a change fails because its row is not there or holds another key.
    bool notThere = false;
    // Checks change `index` and makes it in the copy of its page (`home`, already read) or, for a row
    // moved to another page, in `overflow`, which it reads and, when `write`, writes at once.
    const auto apply = [&](std::size_t index, bool write) {
        const IntegerChange& change = changes[index];
        const RowLocation where = rows[index];
        const auto rowText = [&] {
            return "page " + std::to_string(where.page) + " row " + std::to_string(where.slot);
        };
        const auto gone = [&] {
            notThere = true;
            return Error(name + ": the row at " + rowText() + " of table '" + table.name +
                         "' is no longer there (the file was changed by another program); nothing was written");
        };
        const Page& homeBytes = home.bytes;
        if (homeBytes[format::page::Type] != format::page::TypeData ||
            u32(homeBytes.data() + format::page::Owner) != table.tdefPage ||
            where.slot >= u16(homeBytes.data() + format::page::RowCount)) {
            throw gone();
        }
        RowSpan span = m_impl->rowSpan(homeBytes.data(), where.page, where.slot);
        if (span.flags & format::page::SkipFlag) {
            throw gone();
        }
        ChangedPage* page = &home;
        if (span.flags & format::page::OverflowFlag) {
            const std::uint32_t pointer = u32(homeBytes.data() + span.start);
            Page moved;
            span = m_impl->pointedRow(pointer, table.tdefPage, moved, "an overflow row");
            if (span.flags != format::page::SkipFlag) {
                throw gone();
            }
            overflow.number = format::pointerPage(pointer);
            overflow.bytes = moved;
            overflow.first = format::PageSize;
            overflow.end = 0;
            page = &overflow;
        }
        Page& bytes = page->bytes;
        row.reset(bytes.data() + span.start, span.end - span.start, where);
        if (!(row.value(keyColumn) == change.key)) {
            notThere = true;
            throw Error(name + ": the row at " + rowText() + " of table '" + table.name + "' no longer holds " +
                        table.columns[keyColumn].name + " " + change.key.displayText() +
                        " (the file was changed by another program); nothing was written");
        }
        if (change.expected) {
            const Value now = row.value(column);
            const std::optional<std::int64_t> current =
                now.isNull() ? std::nullopt : std::optional<std::int64_t>(now.integer);
            if (current != *change.expected) {
                throw Error(name + ": the row at " + rowText() + " of table '" + table.name + "' no longer holds " +
                            target.name + " " + (*change.expected ? std::to_string(**change.expected) : "null") +
                            " (the file was changed by another program); nothing was written");
            }
        }
        if (u16(bytes.data() + span.start) <= target.number) {
            throw RowPredatesColumn{};
        }
        const RowDecoder::FixedField place = row.fixedField(column);
        const std::size_t maskAt = span.start + place.maskOffset;
        std::uint8_t& maskByte = bytes.at(maskAt);
        if (change.value) {
            const std::size_t valueAt = span.start + place.valueOffset;
            const auto bits = static_cast<std::uint64_t>(*change.value);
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
    LargeVector<std::exception_ptr> missed(changes.size());
    bool found = false;
    // Runs the changes numbered below `limit` page by page; returns the number of the first change
    // that fails its checks (its error in `failure`), or `limit`. Only `write` writes, each page once
    // after its last change, and stops at a failure: the changes of that page before it are written.
    // Without `write`, a row that is not there or holds another key is looked up by its key; when
    // found, its place is kept in `rows` and `found` set, and the change does not count as failing.
    const auto run = [&](std::size_t limit, bool write, std::exception_ptr& failure) {
        std::size_t failing = limit;
        for (std::size_t at = 0; at < byPage.size();) {
            const std::uint32_t number = rows[byPage[at]].page;
            std::size_t end = at;
            while (end < byPage.size() && rows[byPage[end]].page == number) {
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
                        notThere = true;
                        throw Error(name + ": the row at page " + std::to_string(number) + " row " +
                                    std::to_string(rows[index].slot) + " of table '" + table.name +
                                    "' is no longer there (the file was changed by another program); nothing was "
                                    "written");
                    }
                    if (!read) {
                        readInto(home, number);
                        read = true;
                    }
                    apply(index, write);
                } catch (const Error&) {
                    if (!write && notThere && !missed[index]) {
                        const auto moved = findByUniqueKey(*m_impl, table, keyColumn, changes[index].key);
                        if (moved && !(*moved == rows[index])) {
                            missed[index] = std::current_exception();
                            rows[index] = *moved;
                            found = true;
                            continue;
                        }
                    }
                    failing = index;
                    failure = missed[index] ? missed[index] : std::current_exception();
                    if (write) {
                        writeOut(home);
                        return failing;
                    }
                }
            }
            at = end;
            if (write && read) {
                writeOut(home);
            }
        }
        return failing;
    };

    // 1. Check every change, writing nothing, to find the first one that fails. A row stored before
    //    the column existed has no room for the value: then all the changes take a whole change, as
    //    do those of an indexed column (which need not check them again first).
    std::exception_ptr failure;
    std::size_t failing = 0;
    try {
        failing = run(inRange, false, failure);
        if (found) {
            // Rows found elsewhere by their key: check everything again with them in their places.
            sortByPage();
            failure = nullptr;
            failing = run(inRange, false, failure);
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
        setIntegersThroughChange(table, keyColumn, column, changes, failing, failure);
        return;
    }
    // 2. Make the changes before it in the pager's copies of their pages, and commit them together.
    //    Nothing can have changed since the checks (the lock was held), but they are made again as
    //    the changes are made.
    std::exception_ptr late;
    run(failing, true, late);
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
// the changes before a failure stay done.
void Database::setIntegersThroughChange(const Table& table, std::size_t keyColumn, std::size_t column,
                                        std::span<const IntegerChange> changes,
                                        std::optional<std::size_t> checkedFailing, std::exception_ptr checkedFailure) {
    // Returns where the row is now.
    const auto check = [&](Change& change, const IntegerChange& one) {
        const RowLocation where = change.expect(table, one.where, keyColumn, one.key);
        if (one.expected) {
            change.expectAt(table, where, column, *one.expected ? Value::ofInteger(**one.expected) : Value::null());
        }
        return where;
    };
    std::size_t failing = checkedFailing.value_or(changes.size());
    std::exception_ptr failure = checkedFailure;
    if (!checkedFailing) {
        Change probe = begin();
        for (std::size_t i = 0; i < changes.size(); ++i) {
            try {
                check(probe, changes[i]);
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
            const RowLocation where = check(change, changes[i]);
            change.update(table, where, column, changes[i].value ? Value::ofInteger(*changes[i].value) : Value::null());
        }
        change.commit();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Database::flush() {
    m_impl->file->sync();
}

} // namespace varzelun::jet
