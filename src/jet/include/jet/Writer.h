// Writes new Jet 4 databases: the four system tables the engine itself creates (MSysObjects,
// MSysACEs, MSysQueries, MSysRelationships, with their rows and indexes) and any number of user
// tables with Byte, Integer, Long, AutoNumber Long, Text and Memo columns and indexes on one Byte,
// Integer, Long or Text column.
//
//   jet::DatabaseWriter writer;
//   auto book = writer.addTable({"book", {{"ID", jet::ColumnType::Long, 0, true}, {"Word", jet::ColumnType::Text}},
//                                {{"PrimaryKey", "ID", true, true}}});
//   writer.addRow(book, {jet::Cell{}, jet::Cell{"abandon"}}); // a null AutoNumber cell takes the next number
//   writer.save("deck.mdb", jet::SaveMode::KeepExisting);
//
// The empty database is written first (its system tables), then every table and row goes in through
// the engine's change path, as into any database (NewDatabase.h): rows, long values and index entries
// are written by the code that changes existing files. A writer made with a target builds the file as
// a temporary file in the target's folder, holding a bounded number of pages in memory, and save()
// renames it into place when complete; one made without builds it in memory, for image() or save(path).
// Every failure throws varzelun::Error with the text the user reads; nothing is left under the
// target's name. A row refused by the engine (a key a unique index holds) ends the writer: later calls
// throw.
#pragma once

#include "jet/Database.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varzelun::jet {

namespace platform {
class NewFile;
}

struct ColumnPlan {
    std::string name;
    ColumnType type = ColumnType::Text; // Byte, Integer, Long, Text or Memo
    std::uint16_t maxLength = 255;      // Text only: characters (UTF-16 code units), 1..255
    bool autoNumber = false;            // Long only: null cells take the next number
    bool compressible = true;           // Text and Memo: allow Jet's Unicode compression
};

// An ascending index on one Byte, Integer, Long or Text column.
struct IndexPlan {
    std::string name;
    std::string column;
    bool primaryKey = false;
    bool unique = false;
};

struct TablePlan {
    std::string name;
    std::vector<ColumnPlan> columns;
    std::vector<IndexPlan> indexes;
};

// One value of a row: null, an integer (Byte, Integer, Long) or UTF-8 text (Text, Memo).
struct Cell {
    std::variant<std::monostate, std::int64_t, std::string> value;

    Cell() = default;
    Cell(std::int64_t integer) : value(integer) {}       // NOLINT: implicit on purpose, for row literals
    Cell(int integer) : value(std::int64_t{integer}) {}  // NOLINT
    Cell(std::string text) : value(std::move(text)) {}   // NOLINT
    Cell(const char* text) : value(std::string(text)) {} // NOLINT
    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
};

enum class SaveMode { KeepExisting, Overwrite };

// What addRow knows of a row's texts: nothing (Unchecked), or that they are valid UTF-8 (Checked: a
// caller that checked the whole text they come from), so that it only counts their characters.
enum class RowTexts { Unchecked, Checked };

class DatabaseWriter {
public:
    DatabaseWriter();
    // Builds the file beside `target`; save() puts it there. Throws "<target> already exists" when
    // the file exists and `mode` is KeepExisting.
    DatabaseWriter(const std::string& target, SaveMode mode);
    ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;
    DatabaseWriter(DatabaseWriter&&) noexcept;
    DatabaseWriter& operator=(DatabaseWriter&&) noexcept;

    // Adds a user table and returns its number for addRow. Throws varzelun::Error for a name that is
    // empty, longer than 64 characters, not made of letters, digits, blanks and underscores, or equal
    // (ignoring case, and for tables trailing blanks) to another table's or column's; for an
    // unsupported column type or index.
    std::size_t addTable(TablePlan plan);

    // Appends a row: one cell per column, in column order. Throws varzelun::Error naming the table and
    // column for a cell of the wrong kind, an integer out of the column's range, text that is not
    // UTF-8 or longer than the column allows (the writer goes on), or with the engine's message for a
    // duplicate key in a unique index or a row too long (the writer is done).
    void addRow(std::size_t table, std::vector<Cell> cells, RowTexts texts = RowTexts::Unchecked);

    std::size_t rowCount(std::size_t table) const;

    // Creation time stored in the header and the catalog, in days since 1899-12-30 (Access's date
    // format, local time). Defaults to the time the writer was made.
    void setCreationTime(double accessDate);

    // The finished file image (a writer without target). Rows may be added after it.
    std::vector<std::uint8_t> image() const;

    // Writes image() to `path` through a temporary file in the same folder. Throws varzelun::Error
    // "<path> already exists" when the file exists and `mode` is KeepExisting, and with the system's
    // reason when the folder is not writable or the disk is full.
    void save(const std::string& path, SaveMode mode) const;
    // A writer with a target: finishes the file and renames it to the target.
    void save();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A new file beside `target` (same folder, named after it), written bit by bit and then synced and
// renamed to `target`; removed again unless placed. Failures throw varzelun::Error naming the target
// ("Cannot write <target>: <reason>", "Cannot create a file in <folder>: <reason>").
//
//   FileBeside file("words.csv");
//   file.write("Word\n");
//   file.place(SaveMode::Overwrite);   // until here "words.csv" is as it was
class FileBeside {
public:
    explicit FileBeside(const std::string& target);
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);
    // Syncs the file and renames it to the target (KeepExisting: only while that name is free).
    void place(SaveMode mode);
    // Closes the file and keeps it, unsynced, under its own name, which it returns.
    std::string release();
    const std::string& path() const { return m_path; }

private:
    std::string m_target;
    std::string m_path;
    std::unique_ptr<platform::NewFile> m_file; // null once closed
    bool m_released = false;
};

// Writes the file given as pieces, one after the other, to `path` through a temporary file in the same
// folder, synced and renamed into place.
void writeFileAtomically(const std::string& path, const std::vector<std::span<const std::uint8_t>>& pieces,
                         SaveMode mode);
// A new empty file beside `target` (same folder), named after it, not yet synced; returns its path.
std::string createFileBeside(const std::string& target);
// Renames the synced file `temporary` to `path` (KeepExisting: only while that name is free) and
// syncs the folder.
void placeFile(const std::string& temporary, const std::string& path, SaveMode mode);

} // namespace varzelun::jet
