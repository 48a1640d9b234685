// The SQL layer of one connection: an in-memory SQLite database in which every user table of the
// Jet file is a virtual table (see JetTableModule), with the JETGENERAL text collation.
//
//   SqlSession session(engine, path);
//   SqlStatement statement = session.prepare("SELECT * FROM book ORDER BY ltime,word");
//   while (session.step(statement)) { sqlite3_column_text(statement.get(), 1); }
//
// Failures throw: an engine error raised under SQLite comes out as the very exception the engine
// threw, any other failure as varzelun::Error with SQLite's message, both unchanged.
#pragma once

#include "JetTableModule.h"

#include "jet/Database.h"

#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace varzelun::database {

// Owns one prepared statement.
class SqlStatement {
public:
    SqlStatement() = default;
    explicit SqlStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~SqlStatement();
    SqlStatement(SqlStatement&& other) noexcept : m_statement(other.m_statement) { other.m_statement = nullptr; }
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    sqlite3_stmt* get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

class SqlSession {
public:
    // `path` is the file the engine has open; the table module watches it for changes made by other
    // programs. `writable` is the one column updates may write. Throws when SQLite cannot be set up.
    SqlSession(jet::Database& engine, std::string path, WritableColumn writable);
    ~SqlSession();
    SqlSession(const SqlSession&) = delete;
    SqlSession& operator=(const SqlSession&) = delete;

    SqlStatement prepare(std::string_view sql);
    // Runs the statement one step: true with a row ready, false when done. Throws on failure (the
    // statement is reset).
    bool step(SqlStatement& statement);
    // Binds 64-bit integers to the statement's parameters ?1, ?2, ... after resetting it.
    void bindIntegers(SqlStatement& statement, std::initializer_list<std::int64_t> values);

    // The result of `sql`, already prepared, straight from the engine when it reads a whole table
    // (PlainSelect.h, JetTableModule::snapshot); nullptr when it must run through SQL.
    std::unique_ptr<TableSnapshot> snapshot(std::string_view sql);

    // Many updates of the writable column by key at once (see JetTableModule::writeByKeys).
    std::size_t writeByKeys(std::span<const KeyedValue> values, std::size_t* written = nullptr);
    // One update of the writable column by key, from the value in the file (see JetTableModule::writeByKey).
    bool writeByKey(std::int64_t key, std::int64_t value, bool addToCurrent);

    sqlite3* handle() const { return m_db; }

private:
    [[noreturn]] void throwLastError();

    std::unique_ptr<JetTableModule> m_module;
    sqlite3* m_db = nullptr;
};

} // namespace varzelun::database
