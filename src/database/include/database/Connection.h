// The connection `ADOC`: holds an OLE DB style connection string, opens the Jet engine and the SQL
// layer over it, and closes every data set when it goes down.
//
//   Connection connection;
//   connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"deck.mdb\"");
//   connection.setConnected(true);   // opening a data set or running an update does this too
//
// Settings read from the string: "Provider" (must be Microsoft.Jet.OLEDB.4.0), "Data Source" (the
// file) and "Mode" ("Read" opens the file read-only; anything else, "Share Deny None" included, opens
// it for reading and writing without locking anyone out). The other settings of the usual template
// are accepted and have no effect; "Jet OLEDB:Database Password" among them, since the engine opens
// only files without a database password and refuses a protected one with its own message.
#pragma once

#include "jet/Database.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace varzelun::database {

class DataSet;
class SqlSession;

// One update of the writable column by key: the rows whose key column holds `key` get `value`
// (nullopt: null).
struct KeyedValue {
    std::int64_t key = 0;
    std::optional<std::int64_t> value;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& connectionString() const { return m_connectionString; }
    // Throws when connected: the string of an open connection cannot change.
    void setConnectionString(std::string text);
    bool connected() const;
    // On: parse the string, check the provider, open "Data Source", build the SQL layer; a failure
    // leaves the connection down. Off: close every data set registered on this connection, then the
    // file. Setting the state it already has does nothing.
    void setConnected(bool on);

    // The one column SQL updates may write ("ltime" of "book" for a card database); none by default.
    // Takes effect when the connection next goes up.
    void setWritableColumn(std::string table, std::string column);

    jet::Database& engine(); // connects first when down
    // Compares the open deck with the file at its path and goes on with the file there when another
    // took its place (jet::Database::followPath); Same when down. Throws as that does.
    jet::FileAtPath followPath();
    // jet::Database::fileGeneration of the open deck; 0 when down.
    std::uint64_t fileGeneration() const;
    SqlSession& session(); // connects first when down
    // Makes the updates written so far durable; nothing to do when down.
    void flush();
    // Many updates of the writable column at once, without a statement each: the rows whose key
    // column (`ID`, else a one-column integer primary key) holds each key, in order, each checked
    // against the row's key and value, and written one write per page. Stops at the first key that no row holds
    // and returns its place (values.size() when every key was found); the updates before it are
    // written. A failing check throws, with the updates before it written. Connects first when down.
    // `written`, when given, says how many values were written, also when it throws.
    std::size_t writeByKeys(std::span<const KeyedValue> values, std::size_t* written = nullptr);
    // Sets the writable column of the rows whose key column holds `key` to `value`, or with
    // `addToCurrent` raises it by `value` from the value in the file at the moment of the write (a
    // null counting as 0), in one all-or-nothing change, durable on return: a value another program
    // wrote since the rows were read is built on, not refused. False, with nothing written, when no
    // row holds the key. Connects first when down.
    bool writeByKey(std::int64_t key, std::int64_t value, bool addToCurrent);

    void attach(DataSet* dataSet);
    void detach(DataSet* dataSet);

private:
    std::string m_connectionString;
    std::string m_writableTable;
    std::string m_writableColumn;
    std::unique_ptr<jet::Database> m_engine;
    std::unique_ptr<SqlSession> m_session;
    std::vector<DataSet*> m_dataSets;
};

// Parses an OLE DB connection string into (key, value) pairs in order of appearance: pairs end at
// ";", blanks and line breaks around a key are ignored, "==" in a key stands for "=", a value may be
// quoted with double or single quotes (the quote doubled inside stands for itself). Keys keep their
// spelling; compare them without regard to case, and when a key repeats the last one counts.
// Throws varzelun::Error for a pair without "=" or text after a closing quote.
std::vector<std::pair<std::string, std::string>> parseConnectionString(const std::string& text);
// Quotes a value so that ";", "=", quotes and blanks in it stay part of it.
std::string quoteConnectionValue(const std::string& value);

} // namespace varzelun::database
