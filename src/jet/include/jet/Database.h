// Public face of the Jet 4 engine: open a .mdb file, list and describe its user tables, scan rows
// in storage order, change one fixed-width integer of one row in place, and insert, change and delete
// rows in changes that reach the file all together or not at all (Database::Change).
//
//   auto db = jet::Database::open("deck.mdb", jet::OpenMode::ReadWrite);
//   const jet::Table& book = db->table("Book");            // names match without regard to case
//   for (auto cursor = db->scan(book); cursor.next();) { cursor.displayText(book.columnIndex("Word")); }
//   db->setInteger(book, location, idColumn, jet::Value::ofInteger(7), ltimeColumn, 42);
//   db->flush();                                           // once per user action
//
//   jet::Database::Change change = db->begin();            // several rows, all or nothing
//   const jet::RowLocation added = change.insert(book, {jet::Value::null(), jet::Value::ofText("abandon"), ...});
//   const jet::RowLocation seven = change.expect(book, other, idColumn, jet::Value::ofInteger(7)); // where now?
//   change.update(book, seven, book.columnIndex("Word"), jet::Value::ofText("brief"));
//   change.remove(book, old);
//   change.commit();                                       // durable when it returns
//
// Every failure throws varzelun::Error (malformed files: varzelun::BadFileError) whose message names
// the file and says what is wrong, e.g. "deck.mdb: not a Jet database".
//
// The database must outlive its cursors and the Table references it hands out. Programs that share the
// file take turns through advisory locks (src/jet/storage/Locks.h): a cursor reads under a shared lock while
// it runs, a read transaction (readTransaction()) for as long as it lives, a change holds the writer's
// lock from begin() to its end, and one that cannot get its lock in time throws "FILE: the card
// database is being changed by another program; try again" having changed nothing. Between reads
// other programs may change the file, so every read validates what it finds and every write first
// checks that the row it aims at is still the one the caller means.
//
//   const auto reading = db->readTransaction();            // the rows and the index of one state
//   for (auto cursor = db->scan(book); cursor.next();) { ... }
//   for (auto entries = db->walkIndex(book, book.indexes[0]); entries.next();) { ... }
#pragma once

#include "jet/Error.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::jet {

class File;
class FileLocks;
class TableCursor;
class IndexCursor;
class Pager;

enum class OpenMode { ReadOnly, ReadWrite };

// What a database's path names, compared with the file it has open (Database::followPath).
enum class FileAtPath { Same, Replaced, Gone };

// Column type codes as stored in a TDEF column record.
enum class ColumnType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Money = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
};

// The name used by `varzelun-deck schema` and in messages ("Long", "Text", "Memo", ...); codes
// outside the enumeration are "Unknown".
std::string_view typeName(ColumnType type);

// The values a Byte (0 to 255), Integer (16 bits) or Long (32 bits) column holds, and its size in a
// row; nullopt for every other type.
struct IntegerRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::size_t size = 0;
};
std::optional<IntegerRange> integerRange(ColumnType type);

struct Column {
    std::string name;
    ColumnType type{};
    std::uint16_t size = 0; // bytes in the row (text: maximum bytes, i.e. 2 x characters)
    bool nullable = true;   // false only for Boolean, whose value is the null-mask bit
    bool autoNumber = false;
    bool fixedLength = false;
    bool compressedUnicode = false;
    bool calculated = false;
    std::uint8_t precision = 0; // Numeric only
    std::uint8_t scale = 0;     // Numeric only
    // Layout within a row, from the column record.
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    std::uint16_t fixedOffset = 0;
    // Memo and OLE: row pointers to the usage maps of the column's long-value pages and of those with
    // room for more, from the definition's long-value map list; 0 when it lists none.
    std::uint32_t longValuePagesMap = 0;
    std::uint32_t longValueFreeSpaceMap = 0;
};

struct Index {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::uint16_t> columnNumbers; // as stored; a deleted column has no name in `columns`
    std::vector<bool> ascending;              // per column, parallel to columnNumbers
    bool primaryKey = false;
    bool unique = false;
    // The real index that holds the entries (several logical indexes may share one).
    std::uint32_t realIndex = 0;
    std::uint32_t rootPage = 0; // root of the B-tree: a leaf or an intermediate index page
    std::uint32_t usageMap = 0; // row pointer to the map of the real index's pages
    std::uint8_t flags = 0;     // as stored: format::realIndex::UniqueFlag, IgnoreNullsFlag, RequiredFlag
};

// A row's place in the file: the data page and row slot where a scan found it. For a row that
// was moved to another page (an overflow row) this is its original slot, which keeps pointing at it.
struct RowLocation {
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
    friend bool operator==(const RowLocation&, const RowLocation&) = default;
};

struct Table {
    std::string name;
    std::string fileName; // the database's name, for messages
    std::uint32_t tdefPage = 0;
    std::vector<Column> columns; // sorted by column number
    std::vector<Index> indexes;
    // Row layout from the TDEF header.
    std::uint16_t maxColumns = 0;     // null-mask bits of a row written now, counting deleted columns
    std::uint16_t varColumnSlots = 0; // variable slots, counting deleted columns
    std::uint32_t ownedPagesMap = 0;  // row pointer to the usage map of the table's data pages
    std::uint32_t freeSpaceMap = 0;   // row pointer to the map of its data pages with room; 0: none
    // The row count the TDEF held when the table was read: a hint for sizing buffers, not a fact
    // (other programs may have added or deleted rows since, and a damaged file may say anything).
    std::uint32_t storedRowCount = 0;

    // Index into `columns` of the named column, compared without regard to case; nullopt if absent.
    std::optional<std::size_t> findColumn(std::string_view columnName) const;
    // As findColumn, but throws varzelun::Error "FILE: table 'T' has no column 'C'" when absent.
    std::size_t columnIndex(std::string_view columnName) const;
};

// A decoded value. Integers cover Boolean, Byte, Integer, Long; Float covers Single and Double;
// text is UTF-8; Money, Numeric, DateTime, Guid and Single keep their display text in `text` (and,
// except for Guid, their number in `real`); Binary and OLE keep their raw bytes in `bytes`.
struct Value {
    enum class Kind { Null, Integer, Float, Text, Bytes, Money, Numeric, DateTime, Guid };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    std::string bytes;

    static Value null() { return {}; }
    static Value ofInteger(std::int64_t v) {
        Value value;
        value.kind = Kind::Integer;
        value.integer = v;
        return value;
    }
    static Value ofText(std::string v) {
        Value value;
        value.kind = Kind::Text;
        value.text = std::move(v);
        return value;
    }
    // Values to write or to look up by: each sets the fields the encoders read of its kind.
    static Value ofFloat(double v) {
        Value value;
        value.kind = Kind::Float;
        value.real = v;
        return value;
    }
    static Value ofMoney(std::int64_t tenThousandths) {
        Value value;
        value.kind = Kind::Money;
        value.integer = tenThousandths;
        return value;
    }
    static Value ofDateTime(double days) { // days since 1899-12-30
        Value value;
        value.kind = Kind::DateTime;
        value.real = days;
        return value;
    }
    static Value ofBytes(std::string v) {
        Value value;
        value.kind = Kind::Bytes;
        value.bytes = std::move(v);
        return value;
    }
    static Value ofGuid(std::string v) { // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
        Value value;
        value.kind = Kind::Guid;
        value.text = std::move(v);
        return value;
    }
    static Value ofNumeric(std::string v) { // decimal text, as displayText() gives it
        Value value;
        value.kind = Kind::Numeric;
        value.text = std::move(v);
        return value;
    }
    bool isNull() const { return kind == Kind::Null; }
    // Display text: integers in plain decimal, text as stored, null empty, booleans 1/0, date/time
    // as YYYY-MM-DD HH:MM:SS, floats with up to 15 significant digits, money with four decimals,
    // binary data as its raw bytes.
    std::string displayText() const;
    friend bool operator==(const Value&, const Value&) = default;
};

class Database {
public:
    // Opens `path` (named `path` in messages). Throws varzelun::Error naming the file when it is not
    // a Jet 4 database, is a Jet 3 or ACE file, is encrypted or protected by a password. ReadWrite
    // on a file that may not be written opens it for reading; writes then fail with a clear message.
    static std::unique_ptr<Database> open(const std::string& path, OpenMode mode);
    // Same over any File (in-memory images for tests and fuzzing, fault-injecting files).
    static std::unique_ptr<Database> open(std::unique_ptr<File> file, const std::string& name, OpenMode mode);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& name() const; // the name given to open(), used in messages
    OpenMode mode() const;
    bool writable() const; // opened ReadWrite and the file can be written

    // How long a read or a change waits for another program's lock before it gives up (10 s).
    void setLockTimeout(std::chrono::milliseconds timeout);
    // The journal's name when a change was interrupted (a writer stopped before it was done, and no
    // program is changing the file now): reads see the file as it was before that change, and the
    // next change, or recover(), puts those pages back into the file. nullopt otherwise.
    std::optional<std::string> interruptedChange();
    // Plays back the journal of an interrupted change under the writer's lock; true when there was
    // one. Something other than a journal in the journal's place (a FIFO, a folder, a symbolic link)
    // is set aside first, with a warning, and so is a journal written for another file or another
    // copy of this one. Throws as begin() does.
    bool recover();
    // Opens the file at `path` for changes and recovers it as recover() does. Unlike open(), it sets
    // aside what is not a journal before it reads the file, so that such a thing does not stop it.
    static bool recoverAt(const std::string& path);

    // A read transaction: while it lives, every read of this database (scans, index walks, lookups,
    // valueAt, table definitions) sees one state of the file, as a read transaction of SQLite does
    // from its first page to its last. Without one, each cursor and each other read sees the file as
    // it is when it starts, and another program's change may fall between two of them: a read made
    // of several passes (rows, then an index against them) takes one for all of them.
    //
    // It holds this database's shared lock (Locks.h) from construction to destruction, so another
    // program's change waits before it writes its pages, up to that program's lock timeout (10 s by
    // default), and then fails having changed nothing: keep one around a read, never around a wait
    // for the user. Cursors and lookups inside one take no lock of their own; transactions nest, and
    // the outermost decides. When it takes the lock, the state it sees is the file's at that moment:
    // the journal of an interrupted change is looked at again, and table definitions another program
    // rewrote since are read again into the same Table objects (the references handed out stay
    // valid). A change of this database may begin inside one and sees its own writes, as always.
    // Throws, when another program writes its pages for longer than the lock timeout, "FILE: the card
    // database is being changed by another program; try again"; and BadFileError when a definition
    // that changed cannot be read. It must not outlive the database.
    class ReadTransaction {
    public:
        ReadTransaction(ReadTransaction&& other) noexcept;
        ReadTransaction& operator=(ReadTransaction&& other) noexcept;
        ReadTransaction(const ReadTransaction&) = delete;
        ReadTransaction& operator=(const ReadTransaction&) = delete;
        ~ReadTransaction();

    private:
        friend class Database;
        explicit ReadTransaction(FileLocks& locks);
        FileLocks* m_locks;
    };
    [[nodiscard]] ReadTransaction readTransaction() const;

    // Another program may put another file at the database's path while it is open (a sync client
    // renames its copy over it) or delete or move the file away. Each change, and this call, compares
    // the open file with the path:
    //   - Same: nothing to do;
    //   - Replaced: the database closes the file it had and goes on with the file now at the path:
    //     its catalog is read again and every Table handed out is read again in place, so references
    //     and column indexes stay valid, and fileGeneration() grows by one. Rows are then found by
    //     their keys, as after another program's change. When the new file lacks a table handed out
    //     or its columns differ (names, types, count), nothing is switched and every change from then
    //     on throws "NAME: the card database was replaced by a different card database; open it
    //     again before changing it"; followPath() then keeps returning Replaced;
    //   - Gone: no name leads to the open file. Nothing is switched, and every change throws "NAME:
    //     the card database is no longer there (it was deleted or moved); nothing was written" until
    //     the file, or another, is at the path again.
    // A switch waits for no reader of this database: while a cursor runs, it throws "NAME: the card
    // database was replaced by another copy while it was being read; try again". Also throws as
    // open() does for the file found at the path, and the lock timeout's message.
    FileAtPath followPath();
    // How many times the database went on with another file at its path (0 after open): a caller
    // that remembers it learns of each switch once, whoever made it.
    std::uint64_t fileGeneration() const;

    // A page at or past the end of the file that one of its structures names, described as "table
    // 'payam' names page 25 (the map of its pages), past the end of the file (25 pages)"; nullopt when
    // there is none. Looked at: every table of the catalog, system tables included (its definition's
    // chain of TDEF pages, the maps of its pages and of those with free room, the long-value maps of
    // its Memo and OLE columns, each index's map and root), and the global usage map's bitmap pages;
    // a reference map's bitmap pages as well as the pages it lists. Reads ignore such pages, but a
    // change would append a page whose number a structure names already, so every change begins by
    // asking this (again only when the file's size differs from the one last found sound) and is
    // refused when it finds one. A table whose definition or map cannot be read is passed over (it
    // cannot be read or changed itself); throws BadFileError when the catalog cannot be read.
    std::optional<std::string> pageNamedPastEnd() const;

    std::vector<std::string> tableNames() const; // user tables in catalog order
    // Looks a user table up without regard to case; nullptr when there is none. Throws when its
    // definition is malformed.
    const Table* findTable(std::string_view tableName) const;
    const Table& table(std::string_view tableName) const; // throws "no table 'T'" when absent

    // Rows in storage order; deleted rows skipped, overflow rows followed.
    TableCursor scan(const Table& table) const;
    // The same rows, by a cursor that keeps every page it reads in memory (about the table's size), so
    // that it can go back to any row it has passed: for reading the rows in another order.
    TableCursor scanKeepingPages(const Table& table) const;
    // The same rows split into up to `parts` cursors over consecutive runs of the table's pages, each
    // run at least `minimumPagesPerPart` long: their rows one after the other are scan()'s. They may
    // run on different threads at the same time (reads are positioned and nothing else changes while
    // they run); keep every other call on one thread.
    std::vector<TableCursor> scanInParts(const Table& table, std::size_t parts,
                                         std::size_t minimumPagesPerPart = 1) const;
    // The entries of `index` (one of table.indexes) in key order (IndexCursor.h).
    IndexCursor walkIndex(const Table& table, const Index& index) const;
    // For each element of `keys`, the rows whose entry in `index` (one of table.indexes) has the key of
    // those values (one per column of the index, in index order), in index order. Keys compare as
    // the index writer computes them (IndexKey.h): text by its General sort key, so without regard to
    // case. The index's pages are read under one read hold, each at most once. A key whose values no
    // row can hold in those columns (another kind of value, a number out of range, another count of
    // values) finds nothing. Throws BadFileError for a malformed index page.
    std::vector<std::vector<RowLocation>> findInIndex(const Table& table, const Index& index,
                                                      std::span<const std::vector<Value>> keys) const;
    // The value of column `column` of the row at `where` (a location a scan or findInIndex gave) as
    // the file holds it now; nullopt when no live row of the table is there any more.
    std::optional<Value> valueAt(const Table& table, RowLocation where, std::size_t column) const;

    // Sets a Byte, Integer or Long column of the row at `where` (nullopt sets null). Before writing,
    // re-reads the page and checks that the row is still there and that `keyColumn` still holds
    // `key`; when it does not, the row is looked up by its key as Change::expect() does, so a row
    // that another program moved is changed where it is now. Throws (and writes nothing) on a
    // read-only file, a column of another type, an auto-number, a value out of the type's range, or
    // a row that is gone or holds another key and cannot be found by its key.
    // Usually only the value's bytes change (and the null-mask bit when null-ness changes); they
    // reach the file through the pager, journaled, and are durable on return. A column that an index
    // holds, or a row stored before the column was added, is changed through a whole Change (index
    // entries moved, the row rewritten in the table's current layout).
    void setInteger(const Table& table, RowLocation where, std::size_t keyColumn, const Value& key, std::size_t column,
                    std::optional<std::int64_t> value);
    // The same for many rows of one column at once: each change names its row, the key it must
    // still hold (or by which it is looked up, as above) and, when `expected` is set, the value the
    // column must still hold (in the row found). The writer's lock is held from the first check to
    // the commit. The changes are checked and made in order in the pager's copies of their pages,
    // which are then committed together, all or nothing, durable on return.
    // When a change fails its checks or its value is out of the column's range, the changes before it
    // are committed and the error is thrown; it and the changes after it are not made. Checks of the
    // column itself fail before anything is written.
    struct IntegerChange {
        RowLocation where;
        Value key;
        std::optional<std::optional<std::int64_t>> expected; // the column's current value (nullopt inside: null)
        std::optional<std::int64_t> value;                   // the new value; nullopt sets null
    };
    void setIntegers(const Table& table, std::size_t keyColumn, std::size_t column,
                     std::span<const IntegerChange> changes);
    // The same with each key a whole number, as a key column of Byte, Integer or Long holds it
    // (Value::ofInteger(key)): a batch of every row of a large table in a third of the memory.
    struct IntegerKeyChange {
        RowLocation where;
        std::int64_t key = 0;
        std::optional<std::optional<std::int64_t>> expected;
        std::optional<std::int64_t> value;
    };
    void setIntegers(const Table& table, std::size_t keyColumn, std::size_t column,
                     std::span<const IntegerKeyChange> changes);
    // The same with the key, the expected value and the new value each a whole number of at most 32
    // bits (as a Long, Integer or Byte column holds it), in 20 bytes: a batch of every row of a
    // table of a million rows in 20 MB.
    struct CompactIntegerChange {
        static constexpr std::uint8_t CheckExpected = 1; // `expected` (or null) is checked
        static constexpr std::uint8_t ExpectNull = 2;    // with CheckExpected: the column must be null
        static constexpr std::uint8_t SetNull = 4;       // the new value is null
        std::uint32_t page = 0;
        std::uint16_t slot = 0;
        std::uint8_t flags = 0;
        std::int32_t key = 0;
        std::int32_t expected = 0;
        std::int32_t value = 0;
    };
    void setIntegers(const Table& table, std::size_t keyColumn, std::size_t column,
                     std::span<const CompactIntegerChange> changes);
    // Sets a Byte, Integer or Long column of every row whose `keyColumn` holds `key` to `value`, or,
    // with `addToCurrent`, to the value the row holds plus `value` (a null counting as 0). The rows
    // and their values are read within one change (KeyedUpdate.cpp), so the new value is built on
    // what the file holds at the moment of the write, whatever another program wrote before. The
    // rows are looked for at `hints` (where a scan saw them), then through a unique index on just
    // the key's column, and, when the table has none, by a scan. Returns the rows written, committed
    // and durable; none, with nothing written, when no row holds the key. Throws as begin() does, for
    // a column of another type or an auto-number, and "FILE: V is out of range for column 'C' of
    // table 'T' (Long: L to H)" for a new value outside the type's range; nothing is written then.
    struct KeyedWrite {
        RowLocation where;                    // the row's location, as a scan gives it
        std::optional<std::int64_t> previous; // the value it held (nullopt: null)
        std::int64_t value = 0;               // the value written
    };
    std::vector<KeyedWrite> updateIntegerByKey(const Table& table, std::span<const RowLocation> hints,
                                               std::size_t keyColumn, const Value& key, std::size_t column,
                                               std::int64_t value, bool addToCurrent);
    void flush();

    // A change: row writes that reach the file together when commit() returns, or not at all. Until
    // then the file is untouched, while this database's reads (scans, lookups) already see the
    // change. One change at a time per database; the Change must not outlive it.
    //
    // Through a rollback journal beside the file (the file's name plus "-journal") a crash at any
    // moment leaves, after the next open, either the file before the change or the file after it;
    // opening a file with a complete journal puts its pages back first (a read-only open reads
    // through the journal instead and changes nothing). See Pager.h.
    //
    // Each call throws varzelun::Error when it cannot be done (read-only database, wrong column or
    // value, a row that is gone, a row too long, a table whose index entries the write would have to
    // change); the whole change is then abandoned: nothing of it is written, and later calls throw.
    // Destroying a change that was not committed drops it.
    class Change {
    public:
        Change(Change&& other) noexcept;
        Change& operator=(Change&&) = delete;
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;
        ~Change();

        // Adds a row: one value per column of `table`, in column order (Value::null() for null; an
        // auto-number column must be null and takes the next number; a Boolean null is No). Returns
        // where the row was put. FieldEncoder.h lists the kinds of Value each column type takes;
        // Binary and OLE columns take only null.
        RowLocation insert(const Table& table, const std::vector<Value>& values);
        // Sets one column of the row at `where` (a location a scan gave) to `value`.
        void update(const Table& table, RowLocation where, std::size_t column, const Value& value);
        // Deletes the row at `where`, with its long values.
        void remove(const Table& table, RowLocation where);
        // Finds the row whose column `keyColumn` holds `key` and returns its location, for the
        // update() or remove() that follows: call it first on a row found by an earlier scan, since
        // another program may have changed the file since. That is `where` while the row there holds
        // the key. Otherwise, when the table has a unique index on just that column (its primary key,
        // say), the row may have been moved (deleted and added again): it is looked up through the
        // index, and the row the index names is returned when it holds the key. Throws, when neither
        // holds it, "FILE: the row at page P row S of table 'T' no longer holds C KEY (the file was
        // changed by another program); nothing was written" ("... is no longer there ..." when the
        // slot at `where` holds no row of the table).
        [[nodiscard]] RowLocation expect(const Table& table, RowLocation where, std::size_t keyColumn,
                                         const Value& key);
        // As expect(), but nullopt, and the change goes on, where expect() throws because no row
        // holds the key there or (through the index) elsewhere.
        [[nodiscard]] std::optional<RowLocation> find(const Table& table, RowLocation where, std::size_t keyColumn,
                                                      const Value& key);
        // The value of column `column` of the row at `where` (a location expect() or find() gave) as
        // the change sees it: the file's, with the change's own writes.
        [[nodiscard]] Value read(const Table& table, RowLocation where, std::size_t column);
        // Writes everything. When that fails it throws, and the file is as it was before the change
        // (or, when even putting it back failed, is put back at the next open).
        void commit();

    private:
        friend class Database;
        explicit Change(Database& database);
        template <typename Write> auto run(Write write);
        // As expect(), but only at `where`: for a check of another column of a row already found.
        void expectAt(const Table& table, RowLocation where, std::size_t column, const Value& value);
        Database* m_database;
        bool m_open = true;
    };
    // Starts a change. Throws on a read-only database or file, when another change is under way, as
    // followPath() describes when the path no longer names the open file, or when a structure of the
    // file names a page past its end ("FILE: the card database is damaged: ...; it is not changed",
    // see pageNamedPastEnd()).
    Change begin();

    struct Impl;

private:
    friend class DatabaseWriter; // fills a new file through its Impl
    explicit Database(std::unique_ptr<Impl> impl);
    class IntegerBatch; // the changes of either kind, as setIntegers reads them (InPlaceBatch.cpp)
    // updateIntegerByKey's steps 2 to 5, in one change, on a column already checked.
    std::vector<KeyedWrite> writeByKey(const Table& table, std::span<const RowLocation> hints, std::size_t keyColumn,
                                       const Value& key, std::size_t column, std::int64_t value, bool addToCurrent);
    void setIntegerBatch(const Table& table, std::size_t keyColumn, std::size_t column, const IntegerBatch& changes);
    void setIntegersThroughChange(const Table& table, std::size_t keyColumn, std::size_t column,
                                  const IntegerBatch& changes, std::optional<std::size_t> checkedFailing,
                                  std::exception_ptr checkedFailure, std::span<const RowLocation> checkedRows = {});
    std::unique_ptr<Impl> m_impl;
};

// Walks a table's live rows in storage order. Column accessors take an index into Table::columns
// and read the current row; they are valid after next() returned true. Values are decoded only when
// asked for.
class TableCursor {
public:
    TableCursor(TableCursor&&) noexcept;
    TableCursor& operator=(TableCursor&&) noexcept;
    ~TableCursor();

    bool next();
    RowLocation location() const;
    bool isNull(std::size_t column) const;
    Value value(std::size_t column) const;
    std::string displayText(std::size_t column) const; // value(column).displayText(), but cheaper
    void appendDisplayText(std::size_t column, std::string& out) const;
    const Table& table() const;

    // Of a cursor from scanKeepingPages: the rows it has passed are numbered 0, 1, ... in storage
    // order. passed() says how many there are; revisit(n) makes row n the current row again, as it
    // was read (next() then goes on after the last row passed). Throws for a row not passed, and on a
    // cursor of scan(), which keeps nothing.
    std::size_t passed() const;
    void revisit(std::size_t row);
    // Asks the processor for the bytes of row `soon` and for where row `later` lies, ahead of their
    // revisits, so that reading rows in an order unrelated to storage does not wait on memory at each
    // one: call it with the rows some places ahead and twice as far. Rows not passed are let be.
    void prefetch(std::size_t soon, std::size_t later) const;

    struct State;

private:
    friend class Database;
    explicit TableCursor(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace varzelun::jet
