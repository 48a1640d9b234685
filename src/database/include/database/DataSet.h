// Data sets over the card database: a static snapshot of a statement's result, fetched when the
// data set opens, with a current row. Updates run later do not change an open snapshot. A statement
// that reads a whole table (`SELECT * FROM t [ORDER BY ...]`) is served by the engine: the snapshot
// is then the table's pages as read, and a value's text is decoded when it is asked for.
//
// A data set told to keepOnly() some integer columns of a whole table keeps just their values and
// where each row lay, and reads the other columns of the current row from the file when they are
// first asked for (found again by their key when another program moved the row).
//
// The four operations the program uses: reopen(statement), fieldText(column), next(), recordCount().
// Controls that show a column register it with bindField(); opening checks every bound column and
// fails with "<control>: Field '<column>' not found" (the data set then stays open).
//
//   DataSet& cards = database.QBT;
//   cards.reopen("SELECT * FROM Book ORDER BY ltime,word ASC ");
//   for (int i = 0; i < cards.recordCount(); ++i, cards.next()) { use(cards.fieldText("Word")); }
#pragma once

#include "jet/Error.h"
#include "jet/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varzelun::jet {
struct Table;
}

namespace varzelun::database {

class Connection;
class DataSet;
class KeptRows;
class SqlSession;
class SqlStatement;
class TableSnapshot;

// Told whenever a data set opens, closes or moves; the window's bound controls follow it this way.
class DataSetListener {
public:
    virtual ~DataSetListener() = default;
    virtual void dataSetChanged(const DataSet& dataSet) = 0;
};

class DataSet {
public:
    DataSet(std::string name, Connection& connection);
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    const std::string& name() const { return m_name; }
    bool active() const { return m_active; }

    // The statement this data set runs; changing it closes the data set.
    void setStatement(std::string statement);
    const std::string& statement() const { return m_statement; }
    // Opens (connecting first when the connection is down): runs the statement and fetches the whole
    // result; the current row is the first one. On failure the data set stays closed and the error
    // (the engine's or the SQL layer's message, unchanged) propagates, except for a missing bound
    // column (see above). Opening an open data set does nothing.
    void open();
    void close();
    // Clears the statement, sets `statement` as its only text and opens.
    void reopen(std::string statement);
    // From the next opening on, a statement that reads a whole table (`SELECT * FROM t [ORDER BY
    // ...]`, PlainSelect.h; one with long values through SQL) keeps, for each row, only the values
    // of `columns` (integer columns of the table, `keyColumn` among them, whose value names one row,
    // as a card's ID does) as they were at the opening, and where the row lay. Every other column of
    // the current row is read from the file when it is first asked for after the data set moved
    // there (refreshRow() has it read again): at the row's place, or where its key is now; when no
    // row holds the key any more, the row is gone (currentRowGone()) and those columns are empty.
    // Any other result, or a table without those columns, is held whole as before. An empty
    // `columns` keeps every column again.
    void keepOnly(std::string keyColumn, std::vector<std::string> columns);
    // Whether the current row was found gone from the file (see keepOnly); false for a data set
    // that holds its rows whole. Reads the row when it was not read yet, and throws as fieldText does.
    bool currentRowGone() const;
    // Has the columns read from the file on the current row read again, and tells the listeners;
    // nothing for a data set that holds its rows whole.
    void refreshRow();
    // Runs the statement as one that returns no rows, with `parameters` bound to ?1, ?2, ... in
    // order (connecting first when the connection is down), and returns how many rows it changed.
    // The data set stays closed.
    std::int64_t execute(std::initializer_list<std::int64_t> parameters);

    // Display text of `column` (matched without regard to case) on the current row: integers plain
    // decimal, text as stored, empty for null, for a column the result lacks, for no current row and
    // for a closed data set. A column read from the file (keepOnly) throws the engine's errors.
    std::string fieldText(std::string_view column) const;
    // The display texts of `column` on every row, first to last, as fieldText gives them; the current
    // row stays. Empty for a column the result lacks and for a closed data set. Held by the allocator
    // of large buffers: a column of a million short texts is one block.
    jet::LargeVector<std::string> columnTexts(std::string_view column) const;
    // The same as numbers, nullopt for an empty text, when the data set knows that every text of
    // `column` is a whole number's decimal or empty (a whole table read by the engine, an integer
    // column); otherwise nullopt, and columnTexts() gives them.
    std::optional<jet::LargeVector<std::optional<std::int64_t>>> columnIntegers(std::string_view column) const;
    bool hasColumn(std::string_view column) const;
    // Moves one row forward; on the last row it stays and eof() becomes true.
    // Throws "<name>: Cannot perform this operation on a closed dataset" when closed.
    void next();
    bool eof() const;        // true when closed, empty, or after a next() on the last row
    int recordCount() const; // throws like next() when closed
    std::size_t position() const { return m_position; }

    // Registers a control that shows `column`; checked at every opening.
    void bindField(std::string controlName, std::string column);
    void addListener(DataSetListener* listener);
    void removeListener(DataSetListener* listener);

    // Called by the connection as it goes down: closes and lets go of everything held in its SQL layer.
    void connectionClosing();

protected:
    void notify();

private:
    void finishOpening(std::vector<std::string> columns);
    // Opens a whole table with only the kept columns (keepOnly): one without long values in one scan
    // of the engine's, one with them through SQL; false, having done nothing, when the statement is
    // not such a read.
    bool readKept(std::size_t resultColumns);
    bool openKept(SqlSession& session, std::size_t resultColumns);
    // The columns of `table` to keep (keepOnly), the key first; nullopt to hold the rows whole.
    std::optional<std::vector<std::size_t>> keptColumns(const jet::Table& table) const;
    std::string cellText(std::size_t row, std::size_t column) const;
    [[noreturn]] void throwClosed() const;
    std::optional<std::size_t> columnIndex(std::string_view column) const;

    std::string m_name;
    Connection& m_connection;
    std::string m_statement;
    bool m_active = false;
    std::vector<std::string> m_columns; // result column names as the statement returns them
    // The snapshot: the display texts of all cells, row by row. The texts lie end to end in blocks of
    // at least BlockSize bytes, so that a large result is never copied to grow.
    struct Cell {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    static constexpr std::size_t BlockSize = std::size_t{2} << 20;
    std::vector<jet::LargeString> m_blocks;
    // The cells in chunks of a fixed size, so that a growing snapshot never copies them.
    class Cells {
    public:
        void push_back(const Cell& cell) {
            if (m_size == m_chunks.size() * PerChunk) {
                m_chunks.emplace_back().reserve(PerChunk);
            }
            m_chunks[m_size / PerChunk].push_back(cell);
            ++m_size;
        }
        const Cell& operator[](std::size_t at) const { return m_chunks[at / PerChunk][at % PerChunk]; }
        // Empties, keeping the memory for the next snapshot.
        void clear() {
            for (auto& chunk : m_chunks) {
                chunk.clear();
            }
            m_size = 0;
        }

    private:
        static constexpr std::size_t PerChunk = (std::size_t{2} << 20) / sizeof(Cell);
        std::vector<jet::LargeVector<Cell>> m_chunks;
        std::size_t m_size = 0;
    };
    Cells m_cells;
    // Or, for a statement that reads a whole table, the rows as the engine read them (then the
    // blocks and cells are empty).
    std::unique_ptr<TableSnapshot> m_snapshot;
    // Or only some columns of them (keepOnly); then there is no snapshot either.
    std::unique_ptr<KeptRows> m_kept;
    std::string m_keepKey;
    std::vector<std::string> m_keepColumns;
    // The memory of the last closed snapshot, kept for the next one until the connection goes down.
    std::vector<jet::LargeString> m_spareBlocks;
    Cells m_spareCells;
    std::size_t m_rowCount = 0;
    std::size_t m_position = 0;
    bool m_eof = true;
    std::vector<std::pair<std::string, std::string>> m_boundFields; // control name, column
    std::vector<DataSetListener*> m_listeners;
    // The statement execute() last prepared, kept while its text and the SQL session stay the same.
    std::unique_ptr<SqlStatement> m_prepared;
    const void* m_preparedSession = nullptr;
};

} // namespace varzelun::database
