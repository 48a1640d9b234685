// Public face of the Jet 4 engine: open a .mdb file, list and describe its user tables, scan rows
// in storage order, and change one fixed-width integer of one row in place.
//
//   auto db = jet::Database::open("deck.mdb", jet::OpenMode::ReadWrite);
//   const jet::Table& book = db->table("Book");            // names match without regard to case
//   for (auto cursor = db->scan(book); cursor.next();) { cursor.text(book.columnIndex("Word")); }
//   db->setInteger(book, location, idColumn, jet::Value::integer(7), ltimeColumn, 42);
//   db->flush();                                           // once per user action
//
// Every failure throws varzelun::Error (malformed files: varzelun::BadFileError) whose message names
// the file and says what is wrong.
#pragma once

#include "Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varzelun::jet {

class File;
class TableCursor;

enum class OpenMode { ReadOnly, ReadWrite };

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

// The name used by `varzelun-deck schema` and in messages ("Long", "Text", "Memo", ...).
std::string_view typeName(ColumnType type);

struct Column {
    std::string name;
    ColumnType type{};
    std::uint16_t size = 0; // bytes in the row (text: maximum bytes, i.e. 2 x characters)
    bool nullable = true;
    bool autoNumber = false;
    bool fixedLength = false;
    bool compressedUnicode = false;
    std::uint8_t precision = 0; // Numeric only
    std::uint8_t scale = 0;     // Numeric only
    // Layout within a row, from the column record.
    std::uint16_t number = 0;
    std::uint16_t varIndex = 0;
    std::uint16_t fixedOffset = 0;
};

struct Index {
    std::string name;
    std::vector<std::string> columns;
    bool primaryKey = false;
    bool unique = false;
};

// Where a row's data lives in the file (after following an overflow pointer): data page and row slot.
struct RowLocation {
    std::uint32_t page = 0;
    std::uint16_t slot = 0;
    friend bool operator==(const RowLocation&, const RowLocation&) = default;
};

struct Table {
    std::string name;
    std::uint32_t tdefPage = 0;
    std::vector<Column> columns;
    std::vector<Index> indexes;

    // Index into `columns` of the named column, compared without regard to case; nullopt if absent.
    std::optional<std::size_t> findColumn(std::string_view columnName) const;
    // As findColumn, but throws varzelun::Error naming the table and the column when absent.
    std::size_t columnIndex(std::string_view columnName) const;
};

// A decoded value. Integers cover Boolean, Byte, Integer, Long; floats cover Single and Double;
// text is UTF-8; Money, Numeric and DateTime keep their display text next to their number.
struct Value {
    enum class Kind { Null, Integer, Float, Text, Bytes, Money, Numeric, DateTime, Guid };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;  // Text, Money/Numeric/DateTime/Guid display text
    std::string bytes; // Binary, Ole

    static Value null() { return {}; }
    static Value ofInteger(std::int64_t v) {
        Value value;
        value.kind = Kind::Integer;
        value.integer = v;
        return value;
    }
    bool isNull() const { return kind == Kind::Null; }
    // Display text: integers in plain decimal, text as stored, null empty, booleans 1/0, date/time
    // as YYYY-MM-DD HH:MM:SS, floats with up to 15 significant digits.
    std::string displayText() const;
    friend bool operator==(const Value&, const Value&) = default;
};

class Database {
public:
    // Opens `path`. Throws varzelun::Error naming the file when it is not a Jet 4 database, is a
    // Jet 3 or ACE file, is encrypted or has a password that `password` does not match.
    static std::unique_ptr<Database> open(const std::string& path, OpenMode mode, const std::string& password = {});
    // Same over any File (in-memory images for tests and fuzzing, fault-injecting files).
    static std::unique_ptr<Database> open(std::unique_ptr<File> file, const std::string& name, OpenMode mode,
                                          const std::string& password = {});
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& name() const; // the path or name given to open(), used in messages
    OpenMode mode() const;

    std::vector<std::string> tableNames() const; // user tables in catalog order
    const Table* findTable(std::string_view tableName) const;
    const Table& table(std::string_view tableName) const; // throws when absent

    // Rows in storage order; deleted rows skipped, overflow rows followed.
    TableCursor scan(const Table& table) const;

    // Sets a Byte, Integer or Long column of the row at `where` in place (nullopt sets null). Before
    // writing, re-reads the page and checks that the row is still there and that `keyColumn` still
    // holds `key`. Throws (and writes nothing) on a read-only file, an indexed column, a value out of
    // the type's range, or a row that moved. The bytes are in the file at once; flush() syncs them.
    void setInteger(const Table& table, RowLocation where, std::size_t keyColumn, const Value& key,
                    std::size_t column, std::optional<std::int64_t> value);
    void flush();

private:
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    friend class TableCursor;
};

// Walks a table's live rows. Column accessors read the current row; they are valid after next()
// returned true.
class TableCursor {
public:
    bool next();
    RowLocation location() const;
    bool isNull(std::size_t column) const;
    Value value(std::size_t column) const;
    std::string displayText(std::size_t column) const; // value(column).displayText(), but cheaper
    // (implementation state follows)
};

} // namespace varzelun::jet
