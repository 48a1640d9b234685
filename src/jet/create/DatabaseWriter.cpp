// The Jet 4 writer of new files (see Writer.h): checks the tables and rows it is given, then has the
// engine write them: the empty database (NewDatabase.h), each table created and each row inserted
// through one Database::Change, which builds the file without a journal (Pager::setBuilding) and
// loads the indexes in bulk (IndexWriter.h).
#include "jet/Writer.h"

#include "DatabaseImpl.h"
#include "Format.h"
#include "NewDatabase.h"
#include "SystemTables.h"
#include "TableLayout.h"
#include "jet/Ascii.h"
#include "jet/File.h"
#include "jet/Platform.h"
#include "jet/WriterText.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <set>
#include <utility>

namespace varzelun::jet {

using namespace writer;

namespace {

// Table names are measured against this in bytes, which equal characters because they are limited
// to ASCII; column and index names are measured in UTF-16 units.
constexpr std::size_t MaxNameLength = 64;

void checkTableName(const std::string& name) {
    if (name.empty() || name.size() > MaxNameLength || name.front() == ' ') {
        throw Error("Table name " + quoted(name) + " must have 1 to 64 characters and not start with a blank");
    }
    for (const char c : name) {
        const bool allowed =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '_';
        if (!allowed) {
            throw Error("Table name " + quoted(name) + " may hold only letters A-Z, digits, blanks and underscores");
        }
    }
}

// A table name as the catalog's unique index on (ParentId, Name) compares it: the General sort order
// ignores case and trailing blanks, so "Deck" and "deck " are the same table there.
std::string catalogName(const std::string& name) {
    // Case is folded first, then everything after the last non-blank is cut: "Deck  " becomes
    // "deck". For a name of blanks alone, find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // the whole string goes.
    auto lowered = lowerAscii(name);
    lowered.erase(lowered.find_last_not_of(' ') + 1);
    return lowered;
}

// Unlike table names, column and index names may hold non-ASCII letters, so the length is taken
// after conversion to UTF-16. The conversion gives no value for invalid UTF-8, and the empty test
// comes before name.front(), which needs at least one character. `what` is the word that opens the
// message, such as "Column".
void checkObjectName(const std::string& what, const std::string& name) {
    const auto units = utf8ToUtf16(name);
    if (!units || units->empty() || units->size() > MaxNameLength || name.front() == ' ') {
        throw Error(what + " name " + quoted(name) + " must be UTF-8 of 1 to 64 characters, not starting with a blank");
    }
    for (const char16_t unit : *units) {
        if (unit < 0x20 || unit == '.' || unit == '!' || unit == '`' || unit == '[' || unit == ']') {
            throw Error(what + " name " + quoted(name) + " may not hold control characters or . ! ` [ ]");
        }
    }
}

// The UTF-16 units of text known to be valid UTF-8: one for each byte that does not continue a
// sequence, and a second for each that starts one of four bytes.
std::size_t checkedUtf16Units(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes have the form 10xxxxxx and add nothing. The two bytes C3 A9 count 1 +
        // 0 = 1 unit; a four-byte sequence starting with F0 counts 2 + 0 + 0 + 0 = 2, its
        // surrogate pair.
        units += ((byte & 0xC0) != 0x80 ? 1u : 0u) + (byte >= 0xF0 ? 1u : 0u);
    }
    return units;
}

// Gives the local time as an Access date: whole days since 1899-12-30, with the time of day as the
// fraction. 06:00 on 1970-01-02 gives 1 + 25569 + 21600 / 86400 = 25570.25. std::tm counts years
// from 1900 and months from 0, hence the two corrections below.
double currentAccessDate() {
    const std::tm local = platform::localNow();
    // Days from 1899-12-30 to 1970-01-01 are 25569; the local broken-down time gives the wall clock.
    const auto days = std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) /
                                            std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                            std::chrono::day(static_cast<unsigned>(local.tm_mday)));
    const double dayNumber = static_cast<double>(days.time_since_epoch().count()) + 25569.0;
    return dayNumber + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

} // namespace

// The tables added so far, and the database they go into once the first row comes.
struct DatabaseWriter::Impl {
    std::vector<TableLayout> tables;
    // Runs parallel to `tables`: addTable pushes to both, and the table number it returns indexes
    // both as well as `opened`.
    std::vector<std::size_t> rowCounts;
    double creationDate = currentAccessDate();
    // A writer with a target builds a temporary file beside it; otherwise a file in memory.
    std::optional<std::string> target;
    SaveMode targetMode = SaveMode::KeepExisting;
    // Empty until open() has created the file; the destructor takes a non-empty name as the sign
    // that there is something to remove.
    std::string temporary;
    MemoryFile* memory = nullptr; // owned by `database`
    std::unique_ptr<Database> database;
    // Empty before the first write and again after finish(), in which case write() begins another
    // one on the same database.
    std::optional<Database::Change> change;
    std::unique_ptr<NewTables> newTables;
    // Filled in the order of `tables`, so its size is also the number of the next table to create.
    std::vector<const Table*> opened; // per table, once it is in the database
    // Set by a failed write or commit and not cleared again: from then on requireUsable() refuses
    // further tables, rows and saves.
    bool failed = false;
    bool saved = false;
    std::vector<Value> row; // reused while adding rows

    // The change and the table builder work on the database, so they go first. The database owns
    // the open file and must be gone before the temporary file is removed. After a successful
    // save() that file has become the target, and `saved` keeps it from being touched here.
    ~Impl() {
        change.reset();
        newTables.reset();
        database.reset();
        if (!temporary.empty() && !saved) {
            platform::removeFile(temporary);
        }
    }

    // A writer with a target is finished for good once saved, since its database is closed. One in
    // memory stays open, so image() may be called again and more rows may follow.
    void requireUsable() const {
        if (failed) {
            throw Error("The new database was abandoned after an earlier error");
        }
        if (saved && target) {
            throw Error("The new database was already saved");
        }
    }

    // Runs a write of the change; a failure ends the writer, since the file may hold part of it.
    template <typename Write> void write(Write body) {
        // Everything is done lazily here: the first call opens the database, and each call creates
        // the tables added since the last one before running `body`. With tables 0 and 1 added, a
        // first row for table 0 creates both. `body` can therefore count on `change` being present
        // and on `opened` having an entry for each table.
        try {
            if (!database) {
                open();
            }
            if (!change) {
                change.emplace(database->begin());
            }
            Database::Impl& db = *database->m_impl;
            while (opened.size() < tables.size()) {
                newTables->create(*db.pager, tables[opened.size()], creationDate);
                // The argument is evaluated before the push, so opened.size() still names the
                // table just created; the push then moves the loop on to the next one.
                opened.push_back(&database->table(tables[opened.size()].name));
            }
            body(db);
        } catch (...) {
            failed = true;
            change.reset();
            throw;
        }
    }

    // Creates the file, writes the empty database into it, and only then opens it through the
    // engine, which needs a database to read. Called by write(), whose catch block marks the
    // writer as failed if a step throws.
    void open() {
        std::unique_ptr<File> file;
        std::string name = "new database";
        if (target) {
            // Stored before the file is opened, so that the destructor removes it even when
            // openFile throws.
            temporary = createFileBeside(*target);
            file = openFile(temporary, *target, FileAccess::ReadWrite);
            name = *target;
        } else {
            auto inMemory = std::make_unique<MemoryFile>(std::vector<std::uint8_t>{}, true, name);
            // Taken before ownership moves into the database; image() reads the finished bytes
            // through it, so it is valid as long as `database` lives.
            memory = inMemory.get();
            file = std::move(inMemory);
        }
        writeEmptyDatabase(*file, creationDate);
        database = Database::open(std::move(file), name, OpenMode::ReadWrite);
        // Set before the first change begins, because that change already has to build the file
        // without a journal.
        database->m_impl->building = true;
        change.emplace(database->begin());
        Database::Impl& db = *database->m_impl;
        newTables = std::make_unique<NewTables>(db);
        newTables->addSystemRows(*db.pager, creationDate);
    }

    void finish() {
        requireUsable();
        // The empty body still makes write() open the database and create the tables that have
        // received no row, so a writer without any rows yields a complete file too.
        write([](Database::Impl&) {});
        try {
            change->commit();
            change.reset();
        } catch (...) {
            failed = true;
            change.reset();
            throw;
        }
    }
};

DatabaseWriter::DatabaseWriter() : m_impl(std::make_unique<Impl>()) {}

DatabaseWriter::DatabaseWriter(const std::string& target, SaveMode mode) : m_impl(std::make_unique<Impl>()) {
    // Checked early, before any work goes into building the file. The mode is also kept for
    // placeFile, which gets it at the end, since the target may have appeared by then.
    if (mode == SaveMode::KeepExisting && platform::exists(target)) {
        throw Error(target + " already exists");
    }
    m_impl->target = target;
    m_impl->targetMode = mode;
}

// These are defaulted here rather than in the class because unique_ptr needs the complete Impl to
// destroy it.
DatabaseWriter::~DatabaseWriter() = default;
DatabaseWriter::DatabaseWriter(DatabaseWriter&&) noexcept = default;
DatabaseWriter& DatabaseWriter::operator=(DatabaseWriter&&) noexcept = default;

void DatabaseWriter::setCreationTime(double accessDate) {
    // The date is read when the database is opened and again as each table is created. Set after
    // the first row, it reaches just the tables still to be created, not the system rows.
    m_impl->creationDate = accessDate;
}

std::size_t DatabaseWriter::rowCount(std::size_t table) const {
    return m_impl->rowCounts.at(table);
}

// Checks the whole plan and builds the layout in a local variable, adding it to the writer as the
// last step. A rejected plan thus leaves the writer as it was and still usable. The result is the
// table number that addRow() and rowCount() take.
std::size_t DatabaseWriter::addTable(TablePlan plan) {
    checkTableName(plan.name);
    const auto lowered = catalogName(plan.name);
    // Compared with the folded name, so "MSysObjects" with any capitals or trailing blanks is
    // refused. The entries must stay in lower case to match.
    for (const auto& system : {"msysobjects", "msysaces", "msysqueries", "msysrelationships"}) {
        if (lowered == system) {
            throw Error("Table name " + quoted(plan.name) + " is taken by a system table");
        }
    }
    m_impl->requireUsable();
    for (const auto& table : m_impl->tables) {
        if (catalogName(table.name) == lowered) {
            throw Error("Table " + quoted(plan.name) + " is defined twice");
        }
    }
    if (plan.columns.empty() || plan.columns.size() > 255) {
        throw Error("Table " + quoted(plan.name) + " must have 1 to 255 columns");
    }
    TableLayout table;
    table.name = plan.name;
    std::set<std::string> names;
    for (const auto& plannedColumn : plan.columns) {
        checkObjectName("Column", plannedColumn.name);
        if (!names.insert(lowerAscii(plannedColumn.name)).second) {
            throw Error("Column " + quoted(plannedColumn.name) + " of table " + quoted(plan.name) +
                        " is defined twice");
        }
        ColumnLayout column;
        column.name = plannedColumn.name;
        column.type = plannedColumn.type;
        switch (plannedColumn.type) {
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
            column.length = fixedLength(plannedColumn.type);
            column.flags = format::column::UpdatableFlag | format::column::FixedFlag;
            if (plannedColumn.autoNumber) {
                if (plannedColumn.type != ColumnType::Long) {
                    throw Error("Column " + quoted(plannedColumn.name) + ": only Long columns can be AutoNumber");
                }
                column.autoNumber = true;
                column.flags |= format::column::AutoNumberFlag;
            }
            break;
        case ColumnType::Text:
            if (plannedColumn.maxLength < 1 || plannedColumn.maxLength > 255) {
                throw Error("Column " + quoted(plannedColumn.name) + ": Text columns hold 1 to 255 characters");
            }
            column.maxChars = plannedColumn.maxLength;
            // Two bytes per UTF-16 unit: a maxLength of 50 gives maxChars 50 and length 100. The
            // case then falls through for the flags it shares with Memo, which leaves both sizes
            // at 0.
            column.length = static_cast<std::uint16_t>(2 * plannedColumn.maxLength);
            [[fallthrough]];
        case ColumnType::Memo:
            column.flags = format::column::UpdatableFlag;
            column.sortOrder = true;
            column.compressible = plannedColumn.compressible;
            column.extendedFlags = plannedColumn.compressible ? format::column::CompressedUnicodeFlag : 0;
            break;
        default:
            throw Error("Column " + quoted(plannedColumn.name) + ": the writer supports Byte, Integer, Long, Text " +
                        "and Memo columns, not " + std::string(typeName(plannedColumn.type)));
        }
        table.columns.push_back(std::move(column));
    }
    // Must follow the last column and come before the indexes, which refer to columns by the
    // numbers assigned here.
    layOut(table);
    bool hasPrimaryKey = false;
    for (const auto& plannedIndex : plan.indexes) {
        checkObjectName("Index", plannedIndex.name);
        const auto found = std::find_if(table.columns.begin(), table.columns.end(), [&](const ColumnLayout& column) {
            return lowerAscii(column.name) == lowerAscii(plannedIndex.column);
        });
        // The end test comes first because the others dereference `found`. Memo columns fail both
        // remaining tests, being neither fixed nor Text.
        if (found == table.columns.end() || !(found->fixed() || found->type == ColumnType::Text)) {
            throw Error("Index " + quoted(plannedIndex.name) + " of table " + quoted(plan.name) +
                        " must name a Byte, Integer, Long or Text column of the table");
        }
        // The exchange runs for primary keys alone: the first one gets back false and sets the
        // flag, a second gets back true and is refused.
        if (plannedIndex.primaryKey && std::exchange(hasPrimaryKey, true)) {
            throw Error("Table " + quoted(plan.name) + " has more than one primary key");
        }
        for (const auto& other : table.indexes) {
            if (lowerAscii(other.name) == lowerAscii(plannedIndex.name)) {
                throw Error("Index " + quoted(plannedIndex.name) + " of table " + quoted(plan.name) +
                            " is defined twice");
            }
        }
        IndexLayout index;
        index.name = plannedIndex.name;
        // addRow() uses this number as a position in the row's values, so a column's number has to
        // equal its place in table.columns.
        index.columns = {found->number};
        index.kind = plannedIndex.primaryKey ? format::logicalIndex::PrimaryKey : 0;
        index.flags = format::realIndex::AlwaysFlag;
        // A primary key is made unique and required whatever the plan's `unique` says; an index
        // that is just unique does not get the required flag.
        if (plannedIndex.primaryKey) {
            index.flags |= format::realIndex::UniqueFlag | format::realIndex::RequiredFlag;
        } else if (plannedIndex.unique) {
            index.flags |= format::realIndex::UniqueFlag;
        }
        table.indexes.push_back(std::move(index));
    }
    // Checks passed: the table goes into the database with the next row, or at the end.
    m_impl->tables.push_back(std::move(table));
    m_impl->rowCounts.push_back(0);
    return m_impl->tables.size() - 1;
}

// Converts and checks all cells before anything reaches the database. A row refused by these
// checks leaves the writer usable, while an error inside write() ends it. The cells are taken by
// value so that their texts can be moved into the row.
void DatabaseWriter::addRow(std::size_t tableNumber, std::vector<Cell> cells, RowTexts texts) {
    m_impl->requireUsable();
    const auto& table = m_impl->tables.at(tableNumber);
    if (cells.size() != table.columns.size()) {
        throw Error("A row of table " + quoted(table.name) + " needs " + std::to_string(table.columns.size()) +
                    " values, not " + std::to_string(cells.size()));
    }
    std::vector<Value>& row = m_impl->row;
    // Every value starts as null, which also clears what the previous row, or one refused halfway,
    // left behind. A null cell can then simply be skipped below.
    row.assign(cells.size(), Value::null());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto& column = table.columns[i];
        auto& cell = cells[i].value;
        const auto where = [&] { return "column " + quoted(column.name) + " of table " + quoted(table.name); };
        if (std::holds_alternative<std::monostate>(cell)) {
            continue;
        }
        if (column.fixed()) {
            if (!std::holds_alternative<std::int64_t>(cell)) {
                throw Error("The value for " + where() + " must be an integer");
            }
            const auto value = std::get<std::int64_t>(cell);
            const auto range = integerRange(column.type).value(); // the writer's fixed columns are integers
            // An AutoNumber value that is given must be at least 1; a null one has already been
            // passed over above.
            if (value < range.low || value > range.high || (column.autoNumber && value < 1)) {
                throw Error("The value " + std::to_string(value) + " for " + where() + " is out of range");
            }
            row[i] = Value::ofInteger(value);
            continue;
        }
        if (!std::holds_alternative<std::string>(cell)) {
            throw Error("The value for " + where() + " must be text");
        }
        const std::string& text = std::get<std::string>(cell);
        // Checked text of no more bytes than a Text column's characters fits it without a count.
        const bool fits =
            texts == RowTexts::Checked && column.type == ColumnType::Text && text.size() <= column.maxChars;
        // In the first case this is the upper bound, not the exact count, which is enough for the
        // limits below. With RowTexts::Checked the caller vouches for valid UTF-8, so the test for
        // a missing value concerns the last case.
        const std::optional<std::size_t> units = fits                         ? text.size()
                                                 : texts == RowTexts::Checked ? checkedUtf16Units(text)
                                                                              : utf16Units(text);
        if (!units) {
            throw Error("The value for " + where() + " is not valid UTF-8");
        }
        // The limit is in UTF-16 units, so a character outside the Basic Multilingual Plane uses
        // up two of the column's characters.
        if (column.type == ColumnType::Text && *units > column.maxChars) {
            throw Error("The value for " + where() + " is longer than " + std::to_string(column.maxChars) +
                        " characters");
        }
        // The mask bounds a length in bytes and each unit takes two, so the units are held to half
        // of it.
        if (*units > format::longValue::LengthMask / 2) {
            throw Error("The value for " + where() + " is too long");
        }
        row[i].kind = Value::Kind::Text;
        row[i].text = std::move(std::get<std::string>(cell));
    }
    // Runs after the loop because it needs the finished row. A null in an AutoNumber key is let
    // through and handed to insert() as null.
    for (const auto& index : table.indexes) {
        if (index.primaryKey() && row[index.columns.front()].isNull() &&
            !table.columns[index.columns.front()].autoNumber) {
            throw Error("The primary key " + quoted(table.columns[index.columns.front()].name) + " of table " +
                        quoted(table.name) + " needs a value");
        }
    }
    // `change` and `opened` are looked up inside the lambda, since write() may have to open the
    // database and create this table first. The count below goes up only once the insert has
    // succeeded.
    m_impl->write([&](Database::Impl&) { m_impl->change->insert(*m_impl->opened.at(tableNumber), row); });
    ++m_impl->rowCounts[tableNumber];
}

std::vector<std::uint8_t> DatabaseWriter::image() const {
    if (m_impl->target) {
        throw InternalError("a writer with a target has no image in memory");
    }
    // finish() commits through the Impl pointer, which a const method may do, so even this const
    // call changes the writer's state and can fail it.
    m_impl->finish();
    return m_impl->memory->bytes();
}

void DatabaseWriter::save(const std::string& path, SaveMode mode) const {
    if (m_impl->target) {
        throw InternalError("a writer with a target is saved to it");
    }
    // image() finishes the database and returns the complete bytes, so the file at `path` is not
    // touched until the build has succeeded.
    const auto bytes = image();
    writeFileAtomically(path, {std::span<const std::uint8_t>(bytes)}, mode);
}

void DatabaseWriter::save() {
    if (!m_impl->target) {
        throw InternalError("a writer without a target is saved to a path");
    }
    // The order matters: commit, release the change, close the database, then give the file its
    // name. `saved` is set last, so if placeFile throws, the destructor still removes the
    // temporary file.
    m_impl->finish();
    m_impl->change.reset();
    m_impl->database.reset(); // the file is synced and closed before it takes its name
    placeFile(m_impl->temporary, *m_impl->target, m_impl->targetMode);
    m_impl->saved = true;
}

} // namespace varzelun::jet
