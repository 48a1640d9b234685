/*
 * Runs SQL on an in-memory SQLite database whose tables come from the table module installed at
 * construction. A statement passes from prepare, through bindIntegers if it has parameters, to
 * repeated step calls, while snapshot and the writes by key go straight to the module. The module
 * can hold an exception raised beneath SQLite, so prepare, step and snapshot clear any old one
 * before they start.
 */
#include "SqlSession.h"

#include "JetTableModule.h"
#include "PlainSelect.h"
#include "TextKeyCollation.h"

#include <sqlite3.h>

#include <optional>

namespace varzelun::database {

SqlStatement::~SqlStatement() {
    sqlite3_finalize(m_statement);
}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
    // Without this check a self-assignment would finalize the very statement it keeps.
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = other.m_statement;
        other.m_statement = nullptr;
    }
    return *this;
}

SqlSession::SqlSession(jet::Database& engine, std::string path, WritableColumn writable)
    : m_module(std::make_unique<JetTableModule>(engine, std::move(path), std::move(writable))) {
    const int opened =
        sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (opened != SQLITE_OK) {
            throw Error(m_db ? sqlite3_errmsg(m_db) : "Cannot set up the SQL layer: out of memory");
        }
        if (sqlite3_create_collation_v2(m_db, TextKeyCollation::SqlName, SQLITE_UTF8, nullptr,
                                        TextKeyCollation::compare, nullptr) != SQLITE_OK) {
            throw Error(sqlite3_errmsg(m_db));
        }
        m_module->install(m_db);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the handle is closed here. SQLite
        // can hand back a handle even when opening fails, and closing a null one does nothing.
        sqlite3_close(m_db);
        throw;
    }
}

SqlSession::~SqlSession() {
    sqlite3_close_v2(m_db);
}

SqlStatement SqlSession::prepare(std::string_view sql) {
    m_module->clearError();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        throwLastError();
    }
    // SQLite reports success with a null statement for text that holds only blanks or comments.
    if (statement == nullptr) {
        throw Error("The statement is empty");
    }
    return SqlStatement(statement);
}

bool SqlSession::step(SqlStatement& statement) {
    m_module->clearError();
    const int result = sqlite3_step(statement.get());
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    sqlite3_reset(statement.get());
    throwLastError();
}

void SqlSession::bindIntegers(SqlStatement& statement, std::initializer_list<std::int64_t> values) {
    // SQLite refuses to bind to a statement in mid-run, hence the reset. A reset keeps the old
    // bindings, so they are cleared too: with fewer values than parameters, the rest are null.
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
    int position = 1;
    for (const std::int64_t value : values) {
        if (sqlite3_bind_int64(statement.get(), position++, value) != SQLITE_OK) {
            throwLastError();
        }
    }
}

std::unique_ptr<TableSnapshot> SqlSession::snapshot(std::string_view sql) {
    const std::optional<PlainSelect> select = parsePlainSelect(sql);
    if (!select) {
        return nullptr;
    }
    m_module->clearError();
    return m_module->snapshot(*select);
}

std::size_t SqlSession::writeByKeys(std::span<const KeyedValue> values, std::size_t* written) {
    return m_module->writeByKeys(values, written);
}

bool SqlSession::writeByKey(std::int64_t key, std::int64_t value, bool addToCurrent) {
    return m_module->writeByKey(key, value, addToCurrent);
}

void SqlSession::throwLastError() {
    // The stored exception comes first and is rethrown with its own type; SQLite's message would
    // carry text alone.
    if (auto error = m_module->takeError()) {
        std::rethrow_exception(error);
    }
    throw Error(sqlite3_errmsg(m_db));
}

} // namespace varzelun::database
