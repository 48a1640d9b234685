/*
 * Runs a statement and offers its rows through a cursor, by column name, to bound controls and
 * listeners. Opening tries the cheapest source first: selected integer columns read by the engine,
 * a table snapshot, selected columns read by SQL, and last a full copy of the SQL result.
 * Whichever succeeds sets the row count and hands over to finishOpening; from then on cellText
 * hides which source holds the rows. Closing drops the rows but saves the copy's buffers for the
 * next opening. The connection must outlive its data sets, since they detach from it when
 * destroyed.
 */
#include "database/DataSet.h"

#include "KeptRows.h"
#include "PlainSelect.h"
#include "SqlSession.h"
#include "TableSnapshot.h"
#include "database/Connection.h"

#include "deck/Quoted.h"
#include "jet/Ascii.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace varzelun::database {

namespace {

// The display text of one result cell: integers in plain decimal, floating-point numbers with up to
// 15 significant digits, text and bytes as they are, nothing for null. `number` holds a formatted
// number.
std::string_view displayText(sqlite3_stmt* statement, int column, std::string& number) {
    // The returned view points into `number` or into SQLite's own memory, so it must be copied
    // before the next call or step; open() appends it to a block at once.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        number.clear();
        appendIntegerText(sqlite3_column_int64(statement, column), number);
        return number;
    case SQLITE_FLOAT:
        number.clear();
        appendRealText(sqlite3_column_double(statement, column), number);
        return number;
    default: {
        // Text is read as bytes: asking for text would make SQLite add a terminating zero, often by
        // growing the value's buffer.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        // The size is asked for after the blob, the order SQLite documents, so that it matches the
        // returned bytes. An empty value gives a null pointer and becomes an empty view.
        return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                     : std::string_view();
    }
    }
}

} // namespace

DataSet::DataSet(std::string name, Connection& connection) : m_name(std::move(name)), m_connection(connection) {
    m_connection.attach(this);
}

DataSet::~DataSet() {
    m_connection.detach(this);
}

void DataSet::setStatement(std::string statement) {
    // Closes even when the text is unchanged, which is how reopen() fetches fresh rows. The
    // prepared statement survives in that case, so repeated updates with the same text are not
    // compiled again.
    close();
    if (statement != m_statement) {
        m_prepared.reset();
        m_preparedSession = nullptr;
    }
    m_statement = std::move(statement);
}

void DataSet::open() {
    if (m_active) {
        return;
    }
    SqlSession& session = m_connection.session();
    // Every table the statement reads, and every pass over them, of one state of the file.
    const auto reading = m_connection.engine().readTransaction();
    // Prepared even if SQL never steps it: its column names and count describe the result, and the
    // faster ways below are checked against that count.
    SqlStatement statement = session.prepare(m_statement);
    const int columnCount = sqlite3_column_count(statement.get());
    std::vector<std::string> columns;
    for (int i = 0; i < columnCount; ++i) {
        const char* columnName = sqlite3_column_name(statement.get(), i);
        columns.emplace_back(columnName ? columnName : "");
    }
    // A whole table with only some columns kept: read in one scan, in the statement's order.
    if (readKept(columns.size())) {
        finishOpening(std::move(columns));
        return;
    }
    // A whole table, sorted or not, comes straight from the engine, which keeps the rows as read.
    if (std::unique_ptr<TableSnapshot> rows = session.snapshot(m_statement);
        rows && rows->columnCount() == columns.size()) {
        m_rowCount = rows->rowCount();
        m_snapshot = std::move(rows);
        finishOpening(std::move(columns));
        return;
    }
    // A whole table that SQL must read (it has long values) with only some columns kept: SQL reads
    // just those and where each row is, in the statement's order.
    if (openKept(session, columns.size())) {
        finishOpening(std::move(columns));
        return;
    }
    // The memory of the last snapshot is used again: a reopening fetches about as much.
    std::vector<jet::LargeString> blocks;
    std::vector<jet::LargeString> spareBlocks = std::move(m_spareBlocks);
    Cells cells = std::move(m_spareCells);
    cells.clear();
    std::string number;
    std::size_t rows = 0;
    while (session.step(statement)) {
        for (int i = 0; i < columnCount; ++i) {
            const std::string_view text = displayText(statement.get(), i, number);
            if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
                throw Error(m_name + ": a value of column '" + columns[static_cast<std::size_t>(i)] + "' is too long");
            }
            // A text is never split over two blocks, so each cell needs just one block, offset and
            // size. Even an empty first text creates a block, which keeps the cell's block index
            // valid.
            if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < text.size()) {
                // Only the last spare is considered. Blocks grow with their number, so the last is
                // normally the largest.
                if (!spareBlocks.empty() && spareBlocks.back().capacity() >= text.size()) {
                    blocks.push_back(std::move(spareBlocks.back()));
                    spareBlocks.pop_back();
                } else {
                    // The n-th block holds n times BlockSize at least: few blocks, however large the result.
                    const std::size_t capacity = std::max({BlockSize, text.size(), (blocks.size() + 1) * BlockSize});
                    // With short texts and no spares, the first three blocks reserve 1, 2 and 3
                    // times BlockSize, 6 times in total.
                    blocks.emplace_back().reserve(capacity);
                }
            }
            jet::LargeString& block = blocks.back();
            cells.push_back(Cell{static_cast<std::uint32_t>(blocks.size() - 1),
                                 static_cast<std::uint32_t>(block.size()), static_cast<std::uint32_t>(text.size())});
            block.append(text);
        }
        ++rows;
    }

    // The members change only after the last row has arrived, so a step that throws leaves the
    // data set closed instead of half filled.
    m_blocks = std::move(blocks);
    m_cells = std::move(cells);
    m_rowCount = rows;
    finishOpening(std::move(columns));
}

std::optional<std::vector<std::size_t>> DataSet::keptColumns(const jet::Table& table) const {
    if (m_keepColumns.empty()) {
        return std::nullopt;
    }
    // The key first, then the others.
    std::vector<std::size_t> kept;
    const auto add = [&](const std::string& name) {
        const auto column = table.findColumn(name);
        if (!column || kindOf(table.columns[*column].type) != ColumnKind::Integer) {
            return false;
        }
        // A column named twice takes one slot: key "id" with columns "id" and "due" gives two
        // slots, id then due.
        if (std::find(kept.begin(), kept.end(), *column) == kept.end()) {
            kept.push_back(*column);
        }
        return true;
    };
    // A missing or non-integer column makes the whole result nullopt, and open() then falls back
    // to a way that reads all columns.
    if (!add(m_keepKey)) {
        return std::nullopt;
    }
    for (const std::string& name : m_keepColumns) {
        if (!add(name)) {
            return std::nullopt;
        }
    }
    return kept;
}

bool DataSet::readKept(std::size_t resultColumns) {
    if (m_keepColumns.empty()) {
        return false;
    }
    const std::optional<PlainSelect> select = parsePlainSelect(m_statement);
    const jet::Database& engine = m_connection.engine();
    const jet::Table* table = select ? engine.findTable(select->table) : nullptr;
    // The table must have as many columns as the prepared result, because callers later use result
    // column positions as table column positions.
    if (table == nullptr || table->columns.size() != resultColumns) {
        return false;
    }
    for (const jet::Column& column : table->columns) {
        if (column.type == jet::ColumnType::Memo || column.type == jet::ColumnType::Ole) {
            return false; // their values are read from pages of their own: SQL reads them (openKept)
        }
    }
    std::vector<OrderTerm> terms;
    for (const PlainSelect::Term& term : select->order) {
        const auto column = table->findColumn(term.column);
        if (!column) {
            return false;
        }
        terms.push_back({*column, term.descending});
    }
    std::optional<std::vector<std::size_t>> kept = keptColumns(*table);
    if (!kept) {
        return false;
    }
    auto rows = std::make_unique<KeptRows>(KeptRows::read(engine, *table, std::move(*kept), terms));
    m_rowCount = rows->rowCount();
    m_kept = std::move(rows);
    return true;
}

bool DataSet::openKept(SqlSession& session, std::size_t resultColumns) {
    if (m_keepColumns.empty()) {
        return false;
    }
    const std::optional<PlainSelect> select = parsePlainSelect(m_statement);
    const jet::Database& engine = m_connection.engine();
    const jet::Table* table = select ? engine.findTable(select->table) : nullptr;
    if (table == nullptr || table->columns.size() != resultColumns) {
        return false;
    }
    std::optional<std::vector<std::size_t>> kept = keptColumns(*table);
    if (!kept) {
        return false;
    }
    // The row ID comes first, so slot n of the kept columns is result column n + 1. For id and due
    // the query starts SELECT rowid, "id", "due", and due, slot 1, is read from column 2.
    std::string sql = "SELECT rowid";
    for (const std::size_t column : *kept) {
        sql += ", " + deck::doubleQuoted(table->columns[column].name);
    }
    sql += " FROM " + deck::doubleQuoted(select->table);
    for (std::size_t i = 0; i < select->order.size(); ++i) {
        sql += (i == 0 ? " ORDER BY " : ", ") + deck::doubleQuoted(select->order[i].column) +
               (select->order[i].descending ? " DESC" : "");
    }
    SqlStatement statement = session.prepare(sql);
    auto rows = std::make_unique<KeptRows>(engine, *table, std::move(*kept));
    std::vector<std::optional<std::int64_t>> values(rows->keptCount());
    std::size_t count = 0;
    while (session.step(statement)) {
        for (std::size_t slot = 0; slot < values.size(); ++slot) {
            const int at = static_cast<int>(slot) + 1;
            values[slot] = sqlite3_column_type(statement.get(), at) == SQLITE_NULL
                               ? std::nullopt
                               : std::optional<std::int64_t>(sqlite3_column_int64(statement.get(), at));
        }
        // The row ID is converted to the row's place in the file, which lets KeptRows find the
        // columns that were not selected.
        rows->add(locationOf(sqlite3_column_int64(statement.get(), 0)), values);
        ++count;
    }
    m_kept = std::move(rows);
    m_rowCount = count;
    return true;
}

void DataSet::keepOnly(std::string keyColumn, std::vector<std::string> columns) {
    // Takes effect at the next opening; rows already open stay as they are. An empty column list
    // turns the selection off.
    m_keepKey = std::move(keyColumn);
    m_keepColumns = std::move(columns);
}

bool DataSet::currentRowGone() const {
    // Only rows held by KeptRows can be reported gone. The row count check keeps position 0 of an
    // empty result from being looked up.
    return m_active && m_rowCount > 0 && m_kept && m_kept->gone(m_position);
}

void DataSet::refreshRow() {
    if (m_active && m_kept) {
        // Dropping what was read before notifying makes listeners that ask for a field again get
        // it anew from the file.
        m_kept->forgetRead();
        notify();
    }
}

void DataSet::finishOpening(std::vector<std::string> columns) {
    m_columns = std::move(columns);
    m_position = 0;
    // Relies on m_rowCount and the row source being set already. Everything is in place before
    // notify(), because listeners may read fields at once.
    m_eof = m_rowCount == 0;
    m_active = true;
    notify();

    // A bound control whose column the result lacks fails the opening; the data set stays open.
    for (const auto& [control, column] : m_boundFields) {
        if (!hasColumn(column)) {
            throw Error(control + ": Field '" + column + "' not found");
        }
    }
}

void DataSet::close() {
    if (!m_active) {
        return;
    }
    m_active = false;
    m_columns.clear();
    for (jet::LargeString& block : m_blocks) {
        // Clearing keeps the capacity, which is what makes the block worth saving as a spare.
        block.clear();
    }
    m_spareBlocks = std::move(m_blocks);
    m_blocks.clear();
    m_spareCells = std::move(m_cells);
    m_cells.clear();
    m_snapshot.reset();
    m_kept.reset();
    m_rowCount = 0;
    m_position = 0;
    m_eof = true;
    notify();
}

void DataSet::connectionClosing() {
    // close() returns early for a closed data set, so the buffers and the prepared statement are
    // released here in either case. The statement must go now, since the connection destroys its
    // session next.
    close();
    m_spareBlocks = {};
    m_spareCells = {};
    m_prepared.reset();
    m_preparedSession = nullptr;
}

void DataSet::reopen(std::string statement) {
    setStatement(std::move(statement));
    open();
}

std::int64_t DataSet::execute(std::initializer_list<std::int64_t> parameters) {
    SqlSession& session = m_connection.session();
    // A prepared statement belongs to one session, so a different session forces a new one.
    if (!m_prepared || m_preparedSession != &session) {
        m_prepared.reset();
        m_prepared = std::make_unique<SqlStatement>(session.prepare(m_statement));
        m_preparedSession = &session;
    }
    session.bindIntegers(*m_prepared, parameters);
    while (session.step(*m_prepared)) {
    }
    // SQLite reports the rows changed by the latest completed write, so the count has meaning only
    // when the statement is a write. CardDatabase::executeUpdate takes 0 to mean that the card is
    // gone.
    return sqlite3_changes(session.handle());
}

std::optional<std::size_t> DataSet::columnIndex(std::string_view column) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (jet::equalsIgnoringCase(m_columns[i], column)) {
            return i;
        }
    }
    return std::nullopt;
}

bool DataSet::hasColumn(std::string_view column) const {
    return columnIndex(column).has_value();
}

std::string DataSet::fieldText(std::string_view column) const {
    // Closed, empty and unknown column all give an empty text, the same as a null value does in
    // copied rows.
    if (!m_active || m_rowCount == 0) {
        return {};
    }
    const auto index = columnIndex(column);
    if (!index) {
        return {};
    }
    return cellText(m_position, *index);
}

std::string DataSet::cellText(std::size_t row, std::size_t column) const {
    if (m_kept) {
        std::string text;
        m_kept->appendText(row, column, text);
        return text;
    }
    if (m_snapshot) {
        std::string text;
        m_snapshot->appendText(row, column, text);
        return text;
    }
    // Cells lie row by row: with 3 columns, row 2 and column 1 is cell 2 * 3 + 1 = 7. Nothing is
    // range-checked here; callers pass a valid row and column.
    const Cell& cell = m_cells[row * m_columns.size() + column];
    return std::string(std::string_view(m_blocks[cell.block]).substr(cell.offset, cell.size));
}

jet::LargeVector<std::string> DataSet::columnTexts(std::string_view column) const {
    jet::LargeVector<std::string> texts;
    const auto index = columnIndex(column);
    if (!m_active || !index) {
        return texts;
    }
    texts.reserve(m_rowCount);
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        texts.push_back(cellText(row, *index));
    }
    return texts;
}

std::optional<jet::LargeVector<std::optional<std::int64_t>>> DataSet::columnIntegers(std::string_view column) const {
    const auto index = columnIndex(column);
    if (!m_active || !index) {
        return jet::LargeVector<std::optional<std::int64_t>>(); // no texts
    }
    jet::LargeVector<std::optional<std::int64_t>> numbers;
    if (m_kept && m_kept->isKept(*index)) {
        numbers.reserve(m_rowCount);
        for (std::size_t row = 0; row < m_rowCount; ++row) {
            numbers.push_back(m_kept->integer(row, *index));
        }
        return numbers;
    }
    if (!m_snapshot || !m_snapshot->holdsIntegers(*index)) {
        // Nullopt means the column is not held as integers and the caller should use
        // columnTexts(), unlike the empty list above for a closed data set or unknown column.
        return std::nullopt;
    }
    numbers.reserve(m_rowCount);
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        numbers.push_back(m_snapshot->integer(row, *index));
    }
    return numbers;
}

void DataSet::throwClosed() const {
    throw Error(m_name + ": Cannot perform this operation on a closed dataset");
}

void DataSet::next() {
    if (!m_active) {
        throwClosed();
    }
    if (m_position + 1 < m_rowCount) {
        ++m_position;
        notify();
    } else {
        // The position stays on the last row: with 3 rows, two calls reach row 2 and the third
        // only sets the end flag, without telling listeners.
        m_eof = true;
    }
}

bool DataSet::eof() const {
    return m_eof;
}

int DataSet::recordCount() const {
    if (!m_active) {
        throwClosed();
    }
    return static_cast<int>(m_rowCount);
}

void DataSet::bindField(std::string controlName, std::string column) {
    // Bindings outlast close() and are checked at each opening, not here.
    m_boundFields.emplace_back(std::move(controlName), std::move(column));
}

void DataSet::addListener(DataSetListener* listener) {
    // The pointer is not owned; a listener must be removed before it is destroyed.
    m_listeners.push_back(listener);
}

void DataSet::removeListener(DataSetListener* listener) {
    std::erase(m_listeners, listener);
}

void DataSet::notify() {
    // A listener may remove itself while being told.
    const auto listeners = m_listeners;
    for (DataSetListener* listener : listeners) {
        // Checking the live list skips a listener that an earlier one removed during this round,
        // whose pointer may no longer be valid. One added meanwhile is first told at the next
        // change.
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) {
            listener->dataSetChanged(*this);
        }
    }
}

} // namespace varzelun::database
