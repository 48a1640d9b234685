// Opening a database (header checks, catalog), page reads, following the path and table lookup.
// Beginning a change and recovery are in BeginChange.cpp, the in-place integer batch in InPlaceBatch.cpp.
#include "DatabaseImpl.h"
#include "Journal.h"
#include "Locks.h"
#include "RowDecoder.h"
#include "ValueFormat.h"
#include "jet/Ascii.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varzelun::jet {

namespace {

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
    if (size > format::MaxFileSize) {
        throw tooLargeFile(db.name);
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
    db.tableBytes.resize(db.catalog.size());
}

// Puts `fresh` into `table` without moving `table`, nor its columns and indexes while their counts
// stay the same; otherwise the old ones are retired rather than freed.
void replaceInPlace(Database::Impl& db, Table& table, Table fresh) {
    if (fresh.columns.size() == table.columns.size()) {
        std::move(fresh.columns.begin(), fresh.columns.end(), table.columns.begin());
    } else {
        db.retiredColumns.push_back(std::exchange(table.columns, std::move(fresh.columns)));
    }
    if (fresh.indexes.size() == table.indexes.size()) {
        std::move(fresh.indexes.begin(), fresh.indexes.end(), table.indexes.begin());
    } else {
        db.retiredIndexes.push_back(std::exchange(table.indexes, std::move(fresh.indexes)));
    }
    table.maxColumns = fresh.maxColumns;
    table.varColumnSlots = fresh.varColumnSlots;
    table.ownedPagesMap = fresh.ownedPagesMap;
    table.freeSpaceMap = fresh.freeSpaceMap;
    table.storedRowCount = fresh.storedRowCount;
}

} // namespace

Database::Impl::Impl() = default;
Database::Impl::~Impl() = default;

void Database::Impl::bad(const std::string& what) const {
    throw BadFileError(name + ": " + what);
}

BadFileError tooLargeFile(const std::string& name) {
    return BadFileError(name + ": the file is larger than 2 GB, the most a Jet 4 file can be");
}

std::uint32_t Database::Impl::pageCount() const {
    if (changing()) {
        return changes->pageCount();
    }
    std::uint64_t size = file->size();
    if (overlay) {
        size = std::min(size, overlay->fileSize);
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size / format::PageSize, format::MaxFilePages));
}

void Database::Impl::newView() {
    overlay.reset();
    // Throws NotAJournalError when something else lies in the journal's place: the hold fails with it.
    FoundJournal found = findJournal(*file);
    if (found.belongs()) {
        // Either a writer stopped before its change was done, or one is about to write its pages and
        // waits for this hold to end: the journal's pages are the file as it was before, both times.
        // A journal that does not belong to this file as it is now is no part of it: not read through.
        overlay = std::make_unique<SavedPages>(std::move(found.saved));
    }
    refreshTables();
}

void Database::Impl::refreshTables() {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (!tables[i]) {
            continue;
        }
        std::vector<std::uint8_t> bytes = readTableDefinitionBytes(*this, catalog[i].tdefPage, catalog[i].name);
        if (bytes != tableBytes[i]) {
            replaceInPlace(*this, *tables[i], parseTableDefinition(*this, bytes, catalog[i].tdefPage, catalog[i].name));
            tableBytes[i] = std::move(bytes);
        }
    }
}

namespace {

// Whether callers that hold column indexes of `held` may use them on `found`. The counts of columns
// and indexes are the same, so that reading `found` into `held` keeps references to its elements.
bool sameColumns(const Table& held, const Table& found) {
    return held.columns.size() == found.columns.size() && held.indexes.size() == found.indexes.size() &&
           std::equal(
               held.columns.begin(), held.columns.end(), found.columns.begin(),
               [](const Column& a, const Column& b) { return a.type == b.type && equalsIgnoringCase(a.name, b.name); });
}

} // namespace

FileAtPath Database::Impl::followPath() {
    if (building || replacedByOther) {
        return replacedByOther ? FileAtPath::Replaced : FileAtPath::Same;
    }
    switch (file->atPath()) {
    case File::PathState::Same:
        return FileAtPath::Same;
    case File::PathState::Gone:
        return FileAtPath::Gone;
    case File::PathState::Replaced:
        break;
    }
    if (locks->reading() || changing()) {
        throw Error(name + ": the card database was replaced by another copy while it was being read; try again");
    }
    // The file at the path, opened and read as a database of its own (under its own locks) before
    // anything here changes: a file that is no card database, or holds other tables, leaves this
    // one as it was.
    const std::unique_ptr<Database> found = Database::open(file->reopen(), name, mode);
    Impl& next = *found->m_impl;
    // Where each table handed out is in the file found, its definition read there (and kept by it).
    std::vector<std::size_t> places(catalog.size(), next.catalog.size());
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        if (!tables[i]) {
            continue;
        }
        const auto at = std::find_if(next.catalog.begin(), next.catalog.end(), [&](const CatalogEntry& entry) {
            return equalsIgnoringCase(entry.name, catalog[i].name);
        });
        places[i] = static_cast<std::size_t>(at - next.catalog.begin());
        if (at == next.catalog.end() ||
            std::count(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(i), places[i]) != 0 ||
            !sameColumns(*tables[i], next.tableAt(places[i]))) {
            replacedByOther = name + ": the card database was replaced by a different card database; open it "
                                     "again before changing it";
            return FileAtPath::Replaced;
        }
    }
    // Only the locks' move may fail from here on, and it leaves this database on its old file.
    locks->moveTo(*next.file);
    std::vector<std::unique_ptr<Table>> kept(next.catalog.size());
    std::vector<std::vector<std::uint8_t>> keptBytes(next.catalog.size());
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        if (tables[i]) {
            *tables[i] = *next.tables[places[i]]; // in place: callers keep their references
            kept[places[i]] = std::move(tables[i]);
            keptBytes[places[i]] = std::move(next.tableBytes[places[i]]);
        }
    }
    pager = nullptr;
    indexPages = nullptr;
    changes.reset();
    overlay.reset();
    file = std::move(next.file);
    catalog = std::move(next.catalog);
    tables = std::move(kept);
    tableBytes = std::move(keptBytes);
    ++generation;
    return FileAtPath::Replaced;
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
    if (changing()) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* to = out + static_cast<std::size_t>(i) * format::PageSize;
            if (const Page* staged = changes->staged(first + i)) {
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
        std::vector<std::uint8_t> bytes = readTableDefinitionBytes(*this, catalog[index].tdefPage, catalog[index].name);
        tables[index] =
            std::make_unique<Table>(parseTableDefinition(*this, bytes, catalog[index].tdefPage, catalog[index].name));
        tableBytes[index] = std::move(bytes);
    }
    return *tables[index];
}

Database::Database(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
    m_impl->database = this;
}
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

FileAtPath Database::followPath() {
    return m_impl->followPath();
}

std::uint64_t Database::fileGeneration() const {
    return m_impl->generation;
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
    return db.file->journalName();
}

Database::ReadTransaction::ReadTransaction(FileLocks& locks) : m_locks(&locks) {
    m_locks->hold();
}

Database::ReadTransaction::ReadTransaction(ReadTransaction&& other) noexcept
    : m_locks(std::exchange(other.m_locks, nullptr)) {}

Database::ReadTransaction& Database::ReadTransaction::operator=(ReadTransaction&& other) noexcept {
    if (this != &other) {
        if (m_locks != nullptr) {
            m_locks->release();
        }
        m_locks = std::exchange(other.m_locks, nullptr);
    }
    return *this;
}

Database::ReadTransaction::~ReadTransaction() {
    if (m_locks != nullptr) {
        m_locks->release();
    }
}

Database::ReadTransaction Database::readTransaction() const {
    return ReadTransaction(*m_impl->locks);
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

void Database::flush() {
    m_impl->file->sync();
}

} // namespace varzelun::jet
