// Opening a database (header checks, catalog), table lookup, and the in-place integer update.
#include "DatabaseImpl.h"
#include "Pager.h"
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
    const std::uint64_t pages = file->size() / format::PageSize;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(pages, 0xFFFFFF));
}

void Database::Impl::readPage(std::uint32_t number, Page& page) const {
    readPages(number, 1, page.data());
}

void Database::Impl::readPages(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const {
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
    // A journal left by a change that did not finish is dealt with before anything is read.
    const bool mayWrite = mode == OpenMode::ReadWrite && file->writable();
    impl->file = recoverJournal(std::move(file), name, mayWrite);
    impl->name = name;
    impl->mode = mode;
    checkHeader(*impl);
    std::unique_ptr<Database> database(new Database(std::move(impl)));
    readCatalog(*database->m_impl, *database);
    return database;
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

// The in-place update. Steps, in this order so that nothing is written unless every check passed:
//  1. the file may be written; the column is a fixed Byte/Integer/Long, no auto-number, in no index;
//     the value fits the type;
//  2. re-read the row's page from the file and follow an overflow pointer, as a scan would;
//  3. check that the row is a live row of this table and that the key column still holds `key`
//     (another program may have changed the file since the scan);
//  4. write: a new non-null value first writes its bytes and then sets the null-mask bit, so that a
//     failure between the two leaves the old null; a null only clears the bit.
void Database::setInteger(const Table& table, RowLocation where, std::size_t keyColumn, const Value& key,
                          std::size_t column, std::optional<std::int64_t> value) {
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
    const std::uint64_t fileSize = m_impl->file->size(); // asked once: each asking is a system call
    if (fileSize % format::PageSize != 0) {
        throw Error(name + ": the file's size is not a whole number of pages; it is not changed");
    }
    const auto range = integerRange(target.type);
    if (!range) {
        throw Error(name + ": " + columnText() + " is " + std::string(typeName(target.type)) +
                    "; only Byte, Integer and Long columns can be changed in place");
    }
    const auto [low, high, size] = *range;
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
    if (value && (*value < low || *value > high)) {
        throw Error(name + ": " + std::to_string(*value) + " is out of range for " + columnText() + " (" +
                    std::string(typeName(target.type)) + ": " + std::to_string(low) + " to " + std::to_string(high) +
                    ")");
    }

    const auto throughChange = [&] {
        Change change = begin();
        change.expect(table, where, keyColumn, key);
        change.update(table, where, column, value ? Value::ofInteger(*value) : Value::null());
        change.commit();
    };
    if (indexed) {
        throughChange();
        return;
    }

    const auto rowText = [&] { return "page " + std::to_string(where.page) + " row " + std::to_string(where.slot); };
    const auto gone = [&] {
        return Error(name + ": the row at " + rowText() + " of table '" + table.name +
                     "' is no longer there (the file was changed by another program); nothing was written");
    };
    Page home;
    if (where.page == 0 || where.page >= fileSize / format::PageSize) {
        throw gone();
    }
    m_impl->file->read(static_cast<std::uint64_t>(where.page) * format::PageSize, home);
    if (home[format::page::Type] != format::page::TypeData ||
        u32(home.data() + format::page::Owner) != table.tdefPage ||
        where.slot >= u16(home.data() + format::page::RowCount)) {
        throw gone();
    }
    RowSpan span = m_impl->rowSpan(home.data(), where.page, where.slot);
    if (span.flags & format::page::SkipFlag) {
        throw gone();
    }
    Page overflow;
    Page* page = &home;
    std::uint32_t pageNumber = where.page;
    if (span.flags & format::page::OverflowFlag) {
        const std::uint32_t pointer = u32(home.data() + span.start);
        span = m_impl->pointedRow(pointer, table.tdefPage, overflow, "an overflow row");
        if (span.flags != format::page::SkipFlag) {
            throw gone();
        }
        page = &overflow;
        pageNumber = format::pointerPage(pointer);
    }
    RowDecoder row(*m_impl, table);
    row.reset(page->data() + span.start, span.end - span.start, where);
    if (!(row.value(keyColumn) == key)) {
        throw Error(name + ": the row at " + rowText() + " of table '" + table.name + "' no longer holds " +
                    table.columns[keyColumn].name + " " + key.displayText() +
                    " (the file was changed by another program); nothing was written");
    }
    if (u16(page->data() + span.start) <= target.number) {
        throughChange();
        return;
    }
    const RowDecoder::FixedField place = row.fixedField(column);

    const std::uint64_t rowOffset = static_cast<std::uint64_t>(pageNumber) * format::PageSize + span.start;
    const std::uint8_t maskByte = page->at(span.start + place.maskOffset);
    if (value) {
        std::array<std::uint8_t, 4> bytes{};
        const auto bits = static_cast<std::uint64_t>(*value);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
        m_impl->file->write(rowOffset + place.valueOffset, std::span<const std::uint8_t>(bytes.data(), size));
        if (!place.present) {
            const auto newMask = static_cast<std::uint8_t>(maskByte | place.maskBit);
            m_impl->file->write(rowOffset + place.maskOffset, std::span<const std::uint8_t>(&newMask, 1));
        }
    } else if (place.present) {
        const auto newMask = static_cast<std::uint8_t>(maskByte & ~place.maskBit);
        m_impl->file->write(rowOffset + place.maskOffset, std::span<const std::uint8_t>(&newMask, 1));
    }
}

void Database::flush() {
    m_impl->file->sync();
}

} // namespace varzelun::jet
